#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <QUuid>

#include <functional>
#include <span>

class QWidget;
class TranscriptKeptState;

// What a transcript row may ask of the pane.
struct TranscriptRowCallbacks
{
    std::function<void(const QString& toolCallID)> approve;
    std::function<void(const QString& toolCallID)> deny;
    // Called by a group just before its expansion changes, so its header keeps its place on screen.
    std::function<void()> preserveLayout;
    // The row's height may have changed without the pane changing it (a block added, a card opened).
    std::function<void()> heightChanged;
    // What must outlive the row (a group's expansion, a card opened, a copy's feedback), kept by the
    // pane by the transcript's identities: a row built again shows what the one before showed.
    TranscriptKeptState* kept = nullptr;
};

// Makes and updates the transcript's row widgets. The pane keeps a row while its item is near what is
// shown and updates it in place; rows report their height for a width and post a layout request when
// it changes on their own (a group opening).
class TranscriptRowFactory
{
public:
    virtual ~TranscriptRowFactory() = default;

    virtual QWidget* createMessageRow(const ChatMessage& message, bool isStreaming,
                                      const TranscriptRowCallbacks& callbacks, QWidget* parent) = 0;
    virtual void updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) = 0;
    // A tool run is handed over as a view of the session's messages, valid for the call only: a run
    // of thousands is never copied to be looked at.
    virtual QWidget* createToolGroup(std::span<const ChatMessage> messages,
                                     const TranscriptRowCallbacks& callbacks, QWidget* parent) = 0;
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
