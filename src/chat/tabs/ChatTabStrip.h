#pragma once

#include "chat/tabs/ChatTabsGeometry.h"

#include <QScrollArea>

class QHBoxLayout;

// The sideways-scrolling row of tabs and the new-chat button: no scroll bars, the wheel (vertical or
// horizontal) moves it sideways, and a fade in the bar's background covers the first or last 4 % of
// its width on a side where more tabs lie out of view. It never scrolls by itself.
class ChatTabStrip final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTabStrip)

public:
    static constexpr double fadeFraction = 0.04;

    explicit ChatTabStrip(QWidget* parent = nullptr);

    // The row the bar fills with tabs and the new-chat button.
    QHBoxLayout* row() const { return m_row; }
    void setLeadingInset(int inset);

    const ScrollEdges& edges() const { return m_edges; }
    // Re-measures after the row's content changed size.
    void updateEdges();

Q_SIGNALS:
    void edgesChanged(const ScrollEdges& edges);
    void resized();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_content;
    QHBoxLayout* m_row;
    QWidget* m_fade;
    ScrollEdges m_edges;
};
