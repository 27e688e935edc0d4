#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class TranscriptContentView;

// Builds the rows ahead of what the transcript shows (both ways) a slice per idle event-loop turn, so
// that a step of the view finds its rows built. The owner calls schedule() when a pass of its own has
// settled; a turn on which `isHeld` is true (the owner mid-pass, its items out of date) builds nothing
// and waits for the next schedule(). heightsChanged() tells that a slice changed heights: the owner
// runs a pass to place what moved, which schedules again.
//
// A view that jumps by more than its own height at a step (its scroll bar's thumb dragged down a long
// chat) skips rows it never shows, and leaves most of each step's rows ahead behind unseen at the next
// one; building them took the idle time of every frame. After such a jump nothing is built ahead until
// the view has rested, or moves on by a step of at most its height (a wheel's, a page's).
class TranscriptAheadBuilder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptAheadBuilder)

public:
    // The share of an idle turn a slice may use.
    static constexpr qint64 sliceNs = 3'000'000;

    TranscriptAheadBuilder(TranscriptContentView& content, std::function<bool()> isHeld,
                           QObject* parent = nullptr, const Clock& clock = Clock::system());

    // How long the view rests after a jump before rows are built ahead again: longer than the gap
    // between two steps of a drag.
    static constexpr int jumpRestMs = 100;

    // Starts building when there are rows ahead to build and no slice is due yet (after a jump, once
    // the view has rested).
    void schedule();
    // The view, `height` pixels tall, moved by `distance` pixels. A farther step is a jump, after which
    // the view rests again; a shorter one ends the rest.
    void viewMoved(int distance, int height);
    // While some rows ahead are still to build.
    bool isBuilding() const;

Q_SIGNALS:
    void heightsChanged();

private:
    void buildSlice();
    // Milliseconds until the view has rested after its last jump (0: it has, or never jumped).
    int restLeftMs() const;

    TranscriptContentView& m_content;
    std::function<bool()> m_isHeld;
    QTimer m_timer;
    const Clock& m_clock;
    // When the view last jumped, while it has not rested since.
    std::optional<qint64> m_jumpedAtMs;
};
