#pragma once

#include "transcript/TranscriptRowFactory.h"

#include <memory>

class QLabel;

// Plain-text rows: each message's text as written, a tool run as a group that opens to list its
// calls, and the activity line as still text. Light rows for checking the pane's own behaviour.
class PlainTranscriptRowFactory final : public TranscriptRowFactory
{
public:
    QWidget* createMessageRow(const ChatMessage& message, bool isStreaming, TranscriptRowEvents& events,
                              QWidget* parent) override;
    void updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) override;
    QWidget* createToolGroup(std::span<const ChatMessage> messages, TranscriptRowEvents& events,
                             TranscriptKeptState& kept, QWidget* parent) override;
    void updateToolGroup(QWidget* row, std::span<const ChatMessage> messages, int changedIndex) override;
    QWidget* createActivityIndicator(const QString& text, QWidget* parent) override;
    void updateActivityIndicator(QWidget* indicator, const QString& text) override;

    // Exact: the rows' own text measured by a label that is never shown.
    int estimateMessageRow(const ChatMessage& message, int width) const override;
    int estimateToolGroup(std::span<const ChatMessage> messages, bool expanded, int width) const override;

    PlainTranscriptRowFactory();
    ~PlainTranscriptRowFactory() override;

private:
    QLabel* measuringLabel() const;
    mutable std::unique_ptr<QLabel> m_measure;
};
