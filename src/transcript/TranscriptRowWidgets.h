#pragma once

#include "transcript/TranscriptRowFactory.h"

// The transcript's own rows: MessageRow for a message, ToolActivityGroupView for a tool run and a
// shimmering line for running activity. Every height change a row reports on its own (a reply block
// added, a card or group opened) reaches the pane through the events' rowHeightChanged.
class TranscriptRowWidgets final : public TranscriptRowFactory
{
public:
    QWidget* createMessageRow(const ChatMessage& message, bool isStreaming, TranscriptRowEvents& events,
                              QWidget* parent) override;
    void updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) override;
    bool reuseMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) override;
    bool canReuseRow(const QWidget* row) const override;
    QWidget* createToolGroup(std::span<const ChatMessage> messages, TranscriptRowEvents& events,
                             TranscriptKeptState& kept, QWidget* parent) override;
    void updateToolGroup(QWidget* row, std::span<const ChatMessage> messages, int changedIndex) override;
    QWidget* createActivityIndicator(const QString& text, QWidget* parent) override;
    void updateActivityIndicator(QWidget* indicator, const QString& text) override;
};
