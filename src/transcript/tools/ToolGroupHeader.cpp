/*
 * Makes a tool group's header a single button whose children, a chevron, a shimmering title and a
 * still title, sit in one row. setContent puts the same title into both title widgets and shows
 * one of them by the summary state, while the chevron follows the expanded flag. The size comes
 * from the layout, and painting draws nothing but a focus ring, cut to end just after the visible
 * title.
 */
#include "transcript/tools/ToolGroupHeader.h"

#include "components/ButtonKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/ShimmerText.h"
#include "transcript/tools/DisclosureChevron.h"
#include "transcript/tools/ToolStateStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

ToolGroupHeader::ToolGroupHeader(QWidget* parent)
    : QAbstractButton(parent),
      m_chevron(new DisclosureChevron(QStringLiteral("chevron.right"), 9, 0, 90, QSize(10, 14), this)),
      m_shimmer(new ShimmerText(QString(), UiFont::system(12, QFont::Medium), 1.6, this)),
      m_label(new QLabel(this))
{
    // Tab focus only: clicking does not move focus to the header.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Clicks on the chevron fall through to the header, so they press the same button.
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron->setFocusPolicy(Qt::NoFocus); // the header is the button
    m_label->setTextFormat(Qt::PlainText);
    m_label->setForegroundRole(QPalette::WindowText); // not the button's text role
    m_label->setFont(UiFont::system(12, QFont::Medium));
    TextStyle::setForegroundLevel(m_label, AppPalette::ForegroundLevel::secondary);
    auto* layout = new QHBoxLayout(this);
    // Room for the focus ring around the chevron and the title, clear of both.
    layout->setContentsMargins(ringPadLeft, ringPadY, ringPadRight, ringPadY);
    layout->setSpacing(8);
    layout->addWidget(m_chevron);
    layout->addWidget(m_shimmer);
    layout->addWidget(m_label);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToolGroupHeader::setContent(const QString& title, ToolInvocation::State summaryState, bool expanded)
{
    // Pending or running shimmers; any other state shows the still label.
    const bool shimmer =
        summaryState == ToolInvocation::State::pending || summaryState == ToolInvocation::State::running;
    // Both widgets get the title every time, so switching which one is shown never reveals an old
    // title.
    m_shimmer->setText(title);
    m_label->setText(title);
    m_shimmer->setVisible(shimmer);
    m_label->setVisible(!shimmer);
    m_chevron->setExpanded(expanded);
    setAccessibleName(title);
    setAccessibleDescription(ToolStateStyle::displayLabel(summaryState));
}

bool ToolGroupHeader::isShimmering() const
{
    // isHidden reads the flag setContent set, so it answers the same while the header itself is
    // off screen.
    return !m_shimmer->isHidden();
}

QSize ToolGroupHeader::sizeHint() const
{
    // Taken from the layout, margins included, so the hint covers the chevron, the title and the
    // ring padding.
    return layout()->sizeHint();
}

void ToolGroupHeader::paintEvent(QPaintEvent*)
{
    if (!FocusRing::isShown(this))
        return;
    // Around what the header shows, not across the empty width the row gives it.
    const QWidget* title = isShimmering() ? static_cast<QWidget*>(m_shimmer) : m_label;
    // Example: a label whose geometry ends at x = 120 gives 120 + 1 + 6 = 127; in a header 100
    // wide the ring is cut to 100.
    const int right = std::min(width(), title->geometry().right() + 1 + ringPadRight);
    QPainter p(this);
    FocusRing::paint(p, QRectF(0, 0, right, height()), 6, this);
}

void ToolGroupHeader::keyPressEvent(QKeyEvent* event)
{
    // ButtonKeys handles Return and Enter; other keys, Space among them, go to the base button.
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
