#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// What a transcript row may ask of the pane.
struct TranscriptRowCallbacks
{
    std::function<void(const QString& toolCallID)> approve;
    std::function<void(const QString& toolCallID)> deny;
    // Called by a group just before its expansion changes, so its header keeps its place on screen.
    std::function<void()> preserveLayout;
    // The row's height may have changed without the pane changing it (a block added, a card opened).
    std::function<void()> heightChanged;
};

// Makes and updates the transcript's row widgets. The pane keeps each row for the life of its item
// and updates it in place; rows report their height for a width and post a layout request when it
// changes on their own (a group opening).
class TranscriptRowFactory
{
public:
    virtual ~TranscriptRowFactory() = default;

    virtual QWidget* createMessageRow(const ChatMessage& message, bool isStreaming,
                                      const TranscriptRowCallbacks& callbacks, QWidget* parent) = 0;
    virtual void updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) = 0;
    virtual QWidget* createToolGroup(const QList<ChatMessage>& messages, const TranscriptRowCallbacks& callbacks,
                                     QWidget* parent) = 0;
    virtual void updateToolGroup(QWidget* row, const QList<ChatMessage>& messages) = 0;
    // The running-activity line ("Thinking", "Stopping").
    virtual QWidget* createActivityIndicator(const QString& text, QWidget* parent) = 0;
    virtual void updateActivityIndicator(QWidget* indicator, const QString& text) = 0;
};
