#pragma once

#include "chat/ChatBarButton.h"

#include <QCoreApplication>

// The "plus" at the end of the tab strip that starts a new chat.
class NewChatButton final : public ChatBarButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewChatButton)

public:
    explicit NewChatButton(QWidget* parent = nullptr)
        : ChatBarButton(QStringLiteral("plus"), 11, QFont::DemiBold, tr("New chat"), parent)
    {
        setObjectName(QStringLiteral("NewChatButton"));
    }
};
