#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <QUuid>

#include <functional>
#include <span>

class QWidget;
class TranscriptKeptState;
class TranscriptRowEvents;

// Makes and updates the transcript's row widgets. The pane keeps a row while its item is near what is
// shown and updates it in place; rows report their height for a width and post a layout request when
// it changes on their own (a group opening).
class TranscriptRowFactory
{
public:
    virtual ~TranscriptRowFactory() = default;

    // A row tells the pane what happens in it through `events` (connected here, as it is made).
    virtual QWidget* createMessageRow(const ChatMessage& message, bool isStreaming,
                                      TranscriptRowEvents& events, QWidget* parent) = 0;
    virtual void updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) = 0;
    // Makes `row`, a message row this factory made that the transcript let go of, the row of `message`
    // when it can show it by updating its parts in place (cheaper than making a row); false leaves the
    // row as it was. By default none is reused.
    virtual bool reuseMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming);
    // Whether a row let go of is worth keeping to be reused (reuseMessageRow can take it).
    virtual bool canReuseRow(const QWidget* row) const;
    // A tool run is handed over as a view of the session's messages, valid for the call only: a run
    // of thousands is never copied to be looked at.
    // `kept` holds what must outlive the row (a group's expansion), by the transcript's identities: a
    // group built again shows what the one before showed.
    virtual QWidget* createToolGroup(std::span<const ChatMessage> messages, TranscriptRowEvents& events,
                                     TranscriptKeptState& kept, QWidget* parent) = 0;
    // `changedIndex`: the one message of the run appended or changed since the last update (-1: any
    // may have changed).
    virtual void updateToolGroup(QWidget* row, std::span<const ChatMessage> messages, int changedIndex) = 0;
    // The running-activity line ("Thinking", "Stopping").
    virtual QWidget* createActivityIndicator(const QString& text, QWidget* parent) = 0;
    virtual void updateActivityIndicator(QWidget* indicator, const QString& text) = 0;

    // How tall a row would be at a column width, guessed without making it: the transcript places the
    // rows it has not built at these heights until it builds them. `kept` may tell a group is open.
    virtual int estimateMessageRow(const ChatMessage& message, int width) const;
    virtual int estimateToolGroup(std::span<const ChatMessage> messages, bool expanded, int width) const;
};
