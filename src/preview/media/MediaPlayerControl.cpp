/*
 * Turns a key code into play/pause or a five-second seek on any MediaPlayerControl.
 */
#include "preview/media/MediaPlayerControl.h"

#include <Qt>

bool MediaPlayerControl::handleKey(int key, MediaPlayerControl* player)
{
    switch (key) {
    case Qt::Key_Space:
        if (player) {
            if (player->isPlaying())
                player->pause();
            else
                player->play();
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (player) {
            const qint64 step = key == Qt::Key_Left ? -seekStepMs : seekStepMs;
            // Worked: at 3000 ms, Left gives -2000, which is held at 0; Right has no upper limit.
            player->setPosition(qMax<qint64>(0, player->position() + step));
        }
        return true;
    default:
        return false;
    }
}
