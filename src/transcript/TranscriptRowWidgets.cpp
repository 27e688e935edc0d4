/*
 * Builds the transcript's row widgets and connects each row's signals to the shared
 * TranscriptRowEvents, so the pane hears approvals, copy requests, height changes and
 * layout-preservation requests from one object. Message rows are MessageRow widgets laid out at
 * the content column's width. Tool groups are ToolActivityGroupView widgets whose state is
 * restored from and saved into TranscriptKeptState under the group's first message ID. The
 * activity indicator is a plain line holding a ShimmerText, which updateActivityIndicator later
 * finds by type.
 */
#include "transcript/TranscriptRowWidgets.h"

#include "theme/UiFont.h"
#include "transcript/MessageRow.h"
#include "transcript/ShimmerText.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptKeptState.h"
#include "transcript/TranscriptRowEvents.h"
#include "transcript/tools/ToolActivityGroupView.h"

#include <QHBoxLayout>

QWidget* TranscriptRowWidgets::createMessageRow(const ChatMessage& message, bool isStreaming,
                                                TranscriptRowEvents& events, QWidget* parent)
{
    // Made for the column it goes into: its text is laid out once, at the width it gets there.
    const auto* content = qobject_cast<const TranscriptContentView*>(parent);
    // A width of 0 is passed when the parent is not a TranscriptContentView or its column has no
    // width yet.
    auto* row = new MessageRow(message, isStreaming, parent,
                               content && content->columnWidth() > 0 ? content->columnWidth() : 0);
    QObject::connect(row, &MessageRow::approveToolCall, &events, &TranscriptRowEvents::approveToolCall);
    QObject::connect(row, &MessageRow::denyToolCall, &events, &TranscriptRowEvents::denyToolCall);
    QObject::connect(row, &MessageRow::copyWholeReply, &events, &TranscriptRowEvents::copyWholeReply);
    // The lambda passes the row itself, so the pane learns which row changed. Using events as the
    // context ends the connection when events is destroyed.
    QObject::connect(row, &MessageRow::contentHeightChanged, &events,
                     [&events, row] { Q_EMIT events.rowHeightChanged(row); });
    return row;
}

void TranscriptRowWidgets::updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming)
{
    static_cast<MessageRow*>(row)->setMessage(message, isStreaming);
}

bool TranscriptRowWidgets::reuseMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming)
{
    auto* messageRow = qobject_cast<MessageRow*>(row);
    // Only a MessageRow that can show this message by updating its parts is reused; any other row
    // is left untouched.
    if (!messageRow || !messageRow->showsInPlace(message))
        return false;
    messageRow->setMessage(message, isStreaming);
    return true;
}

bool TranscriptRowWidgets::canReuseRow(const QWidget* row) const
{
    const auto* messageRow = qobject_cast<const MessageRow*>(row);
    // A streaming row is never kept as a spare.
    return messageRow && !messageRow->isStreaming() && messageRow->showsInPlace(messageRow->message());
}

QWidget* TranscriptRowWidgets::createToolGroup(std::span<const ChatMessage> messages,
                                               TranscriptRowEvents& events, TranscriptKeptState& kept,
                                               QWidget* parent)
{
    auto* group = new ToolActivityGroupView(messages, parent);
    const QUuid id = group->firstMessageID();
    // The kept state is restored before it is saved, so a rebuilt group shows what the one before
    // it showed. A new group still gets an entry.
    if (const std::optional<ToolActivityGroupState> state = kept.group(id))
        group->restoreState(*state);
    kept.setGroup(id, group->state());
    QObject::connect(group, &ToolActivityGroupView::stateChanged, group,
                     [group, &kept, id] { kept.setGroup(id, group->state()); });
    QObject::connect(group, &ToolActivityGroupView::approveToolCall, &events,
                     &TranscriptRowEvents::approveToolCall);
    QObject::connect(group, &ToolActivityGroupView::denyToolCall, &events,
                     &TranscriptRowEvents::denyToolCall);
    QObject::connect(group, &ToolActivityGroupView::layoutPreservationRequested, &events,
                     [&events, group] { Q_EMIT events.layoutPreservationRequested(group); });
    const auto heightChanged = [&events, group] { Q_EMIT events.rowHeightChanged(group); };
    // Both toggling open or closed and building the inner rows change the group's height.
    QObject::connect(group, &ToolActivityGroupView::expandedChanged, &events, heightChanged);
    QObject::connect(group, &ToolActivityGroupView::rowsBuilt, &events, heightChanged);
    return group;
}

void TranscriptRowWidgets::updateToolGroup(QWidget* row, std::span<const ChatMessage> messages,
                                           int changedIndex)
{
    static_cast<ToolActivityGroupView*>(row)->setMessages(messages, changedIndex);
}

QWidget* TranscriptRowWidgets::createActivityIndicator(const QString& text, QWidget* parent)
{
    // The line: the shimmering word, then at least 56 pixels of room, 6 pixels above and below.
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto* shimmer = new ShimmerText(text, UiFont::system(13, QFont::DemiBold), 1.6, line);
    layout->addWidget(shimmer, 0, Qt::AlignTop);
    layout->addSpacing(56);
    layout->addStretch(1);
    return line;
}

void TranscriptRowWidgets::updateActivityIndicator(QWidget* indicator, const QString& text)
{
    // An indicator without a ShimmerText child is left as it is.
    if (auto* shimmer = indicator->findChild<ShimmerText*>())
        shimmer->setText(text);
}
