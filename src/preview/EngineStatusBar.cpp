/*
 * Builds a fixed-height strip that paints the palette background with a one-pixel border rule
 * along its top edge and holds an EngineStatusBadge, pushed to the trailing end by a stretch, that
 * follows the sidecar controller's state.
 */
#include "preview/EngineStatusBar.h"

#include "components/EngineStatusBadge.h"
#include "engine/SidecarController.h"
#include "theme/AppPalette.h"

#include <QHBoxLayout>
#include <QPainter>

EngineStatusBar::EngineStatusBar(const SidecarController& sidecar, QWidget* parent)
    : QWidget(parent), m_badge(new EngineStatusBadge(this))
{
    setObjectName(QStringLiteral("EngineStatusBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 1, 16, 0);
    row->addStretch(1);
    row->addSpacing(12);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    // Set once before connecting, so the badge shows the current state even if no change is ever
    // signalled.
    m_badge->setState(sidecar.state());
    connect(&sidecar, &SidecarController::stateChanged, this,
            [this, &sidecar] { m_badge->setState(sidecar.state()); });
}

void EngineStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppPalette::background().resolve(this));
    // Painted after the background, so the top row of pixels shows the border colour.
    p.fillRect(QRect(0, 0, width(), 1), AppPalette::border().resolve(this));
}
