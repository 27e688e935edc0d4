#pragma once

#include <QtGlobal>

// The little of a media player that the preview's keys drive, so the key logic can be checked against
// a stand-in player.
class MediaPlayerControl
{
public:
    virtual ~MediaPlayerControl() = default;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 ms) = 0;

    static constexpr qint64 seekStepMs = 5000;

    // Space plays or pauses, Left and Right seek 5 seconds (never before the start, with no clamp at
    // the end); modifiers are ignored. Returns whether the key is one of these, which is then consumed
    // even without a player.
    static bool handleKey(int key, MediaPlayerControl* player);
};
