#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class TranscriptContentView;

// Builds the rows ahead of what the transcript shows (both ways) a slice per idle event-loop turn, so
// that a step of the view finds its rows built. The owner calls schedule() when a pass of its own has
// settled; a turn on which `isHeld` is true (the owner mid-pass, its items out of date) builds nothing
// and waits for the next schedule(). heightsChanged() tells that a slice changed heights: the owner
// runs a pass to place what moved, which schedules again.
class TranscriptAheadBuilder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptAheadBuilder)

public:
    // The share of an idle turn a slice may use.
    static constexpr qint64 sliceNs = 3'000'000;

    TranscriptAheadBuilder(TranscriptContentView& content, std::function<bool()> isHeld,
                           QObject* parent = nullptr);

    // Starts building when there are rows ahead to build and no slice is due yet.
    void schedule();
    // While some rows ahead are still to build.
    bool isBuilding() const;

Q_SIGNALS:
    void heightsChanged();

private:
    void buildSlice();

    TranscriptContentView& m_content;
    std::function<bool()> m_isHeld;
    QTimer m_timer;
};
