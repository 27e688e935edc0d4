#pragma once

#include "components/SubtleScrollModel.h"

#include <QScrollArea>

#include <functional>

class SubtleScrollIndicator;

// A scroll area whose scroll bars give way to a very thin vertical indicator that shows only while the
// pointer is over the view or the content is moving. It measures its viewport, content height and
// offset, and can tell its owner when the content left below the viewport drops under 70 points and
// when it stops doing so. The file preview frames its plain-text and folder views in it.
//
// Measuring stops while a pane divider is dragged (setPaneResizing); the indicator's animations stop
// when the desktop asks for reduced motion (setReduceMotion).
class SubtleScrollView : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubtleScrollView)

public:
    SubtleScrollView(Qt::Orientations axes, SubtleScrollIndicatorStyle indicatorStyle,
                     std::function<void(bool)> onNearBottomChange = {}, QWidget* parent = nullptr,
                     Clock& clock = Clock::system());
    ~SubtleScrollView() override;

    // The scrolled content; the view takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return widget(); }

    Qt::Orientations axes() const { return m_axes; }
    SubtleScrollIndicatorStyle indicatorStyle() const { return m_style; }

    void setPaneResizing(bool resizing);
    bool isPaneResizing() const { return m_model.isPaneResizing(); }
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }

    const SubtleScrollModel& model() const { return m_model; }
    // Whether the thin indicator shows now, and where it stands (in the view's coordinates) once its
    // animations have settled.
    bool isIndicatorVisible() const;
    QRectF indicatorTargetRect() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void measure();
    void refreshIndicator(bool metricsMoved, bool scrollingMoved);

    Qt::Orientations m_axes;
    SubtleScrollIndicatorStyle m_style;
    SubtleScrollModel m_model;
    bool m_reduceMotion = false;
    SubtleScrollIndicator* m_indicator = nullptr;
};
