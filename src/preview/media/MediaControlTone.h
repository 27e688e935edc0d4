#pragma once

// Where a media control bar sits: on the pane's own background (audio) or over the black of a video,
// where it keeps light controls in either appearance.
enum class MediaControlTone
{
    pane,
    video
};
