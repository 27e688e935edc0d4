#pragma once

#include "chat/ChatBarButton.h"

// Opens and closes the recent-chats panel; drawn highlighted while the panel is open.
class HistoryButton final : public ChatBarButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryButton)

public:
    explicit HistoryButton(QWidget* parent = nullptr)
        : ChatBarButton(QStringLiteral("clock.arrow.circlepath"), 12, QFont::Medium, tr("Recent chats"),
                        parent)
    {
        setObjectName(QStringLiteral("HistoryButton"));
    }
};
