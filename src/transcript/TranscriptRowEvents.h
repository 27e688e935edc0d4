#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

class QWidget;

// What the transcript's rows tell the pane: a row maker connects each row's signals to these as it
// makes the row, and the pane listens here once. It holds nothing and decides nothing; a row that
// goes takes its connections with it.
class TranscriptRowEvents final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptRowEvents)

public:
    using QObject::QObject;

Q_SIGNALS:
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);
    // Copy a reply whole from the session (raw, or repaired with `display`): the row holds only its head.
    void copyWholeReply(const QUuid& messageID, bool display);
    // The row's height may have changed without the pane changing it (a block added, a card opened).
    void rowHeightChanged(QWidget* row);
    // A group is about to open or close: its header keeps its place on screen.
    void layoutPreservationRequested(QWidget* row);
};
