#pragma once

#include "preview/media/MediaControlTone.h"

#include <QToolButton>

// The play/pause button of a media control bar. It draws itself rather than leaving the hover and
// press looks to the desktop style, whose raised panel takes the pane's button colour: over a video
// that is a light square behind the light icon in the light appearance. Here the hover and press
// fills are the icon's own colour, faint, so the icon reads on them in either tone and appearance.
class MediaPlayButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaPlayButton)

public:
    MediaPlayButton(MediaControlTone tone, QWidget* parent = nullptr);

    // The symbol shown, drawn in the colour of the appearance it is painted in.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // The colour of the symbol, and of the faint fill under the pointer.
    QColor controlColor() const;

    bool isHovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MediaControlTone m_tone;
    QString m_symbol;
    // From the enter/leave events as well as the hover ones, so a synthetic enter (the gallery) shows
    // what the pointer would.
    bool m_hovered = false;
};
