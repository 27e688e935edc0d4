/*
 * Builds the card widget for one tool call and keeps it in step with the engine's updates. The
 * constructor lays out a fixed-height header row in a vertical layout. Later, the first open of
 * the card adds the detail sections to that same layout. setInvocation refreshes the header
 * through applyHeader and passes the new call on to the details once they exist. toggleExpanded
 * builds the details on the first open and afterwards only shows or hides them. Approval presses
 * leave the card only as signals carrying the current call's id.
 */
#include "transcript/tools/ToolInvocationView.h"

#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptSurface.h"
#include "transcript/tools/DisclosureChevron.h"
#include "transcript/tools/ToolApprovalActions.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolStateStyle.h"
#include "transcript/tools/ToolStatusBadge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// Members start in declaration order, so m_invocation is set before the symbol's colour lambda can
// read it, and m_header exists before the header children that take it as parent.
ToolInvocationView::ToolInvocationView(const ToolInvocation& invocation, QWidget* parent)
    : QWidget(parent), m_invocation(invocation), m_header(new QWidget(this)),
      m_symbol(new SymbolImage(
          ToolStateStyle::toolSymbol(invocation.name), 12, QFont::Medium,
          [this](const QWidget* w) { return ToolStateStyle::toolSymbolColor(m_invocation.state, w); },
          QSize(16, 16), m_header)),
      m_title(new QLabel(m_header)), m_badge(new ToolStatusBadge(invocation.state, m_header)),
      m_approval(new ToolApprovalActions(m_header)),
      m_chevron(new DisclosureChevron(QStringLiteral("chevron.down"), 10, -90, 0, QSize(20, 20), m_header))
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(UiFont::system(12, QFont::DemiBold));
    TextStyle::setForegroundLevel(m_title, AppPalette::ForegroundLevel::primary);

    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(9);
    headerLayout->addWidget(m_symbol);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_badge);
    headerLayout->addStretch(1);
    // Adds 12 - 9 = 3 pixels after the stretch and before the approval buttons, on top of the
    // layout's own 9-pixel spacing.
    headerLayout->addSpacing(12 - 9);
    headerLayout->addWidget(m_approval);
    headerLayout->addWidget(m_chevron);
    m_header->setFixedHeight(36);
    connect(m_chevron, &QAbstractButton::clicked, this, &ToolInvocationView::toggleExpanded);
    // The id is read when pressed, so a card updated in place always decides the call it shows.
    connect(m_approval, &ToolApprovalActions::approveClicked, this,
            [this] { Q_EMIT approveToolCall(m_invocation.id); });
    connect(m_approval, &ToolApprovalActions::denyClicked, this,
            [this] { Q_EMIT denyToolCall(m_invocation.id); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    setMaximumWidth(maximumCardWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width on, parent layouts ask this widget's layout for a height at a given
    // width instead of trusting a single size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Fills the title, symbol, badge and approval visibility from the first invocation; until then
    // the title label is empty.
    applyHeader();
}

void ToolInvocationView::applyHeader()
{
    const QString title = ToolStateStyle::toolTitle(m_invocation.name);
    m_title->setText(title);
    m_symbol->setSymbolName(ToolStateStyle::toolSymbol(m_invocation.name));
    m_symbol->update();
    m_badge->setState(m_invocation.state);
    // The buttons show only while the call awaits approval; a hidden widget takes no room in the
    // header layout.
    m_approval->setVisible(m_invocation.state == ToolInvocation::State::awaitingApproval);
    m_header->setAccessibleName(title + QStringLiteral(" tool"));
    m_header->setAccessibleDescription(ToolStateStyle::displayLabel(m_invocation.state));
}

void ToolInvocationView::setInvocation(const ToolInvocation& invocation)
{
    // An identical update returns early, so a re-sent call causes no relabel, relayout or repaint.
    if (invocation == m_invocation)
        return;
    m_invocation = invocation;
    applyHeader();
    // Details that were never opened get nothing here; when they are built later, they take the
    // latest m_invocation.
    if (m_details)
        m_details->setInvocation(invocation);
}

void ToolInvocationView::toggleExpanded()
{
    m_expanded = !m_expanded;
    // Only the first open builds the details; later toggles only change their visibility.
    if (m_expanded && !m_details) {
        m_details = new ToolDetailSections(m_invocation, {12, 2, false}, this);
        m_details->setContentsMargins(12, 0, 12, 12);
        // The parameters arrive after the details are built. This widget's height grows, so parent
        // layouts are told to ask again and detailsResized is emitted for the transcript.
        connect(m_details, &ToolDetailSections::parametersShown, this, [this] {
            updateGeometry();
            Q_EMIT detailsResized();
        });
        // layout() is the QVBoxLayout made in the constructor, so the cast holds and the details
        // go below the header.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_details);
    }
    // Collapsing keeps the details widget and only hides it, so reopening rebuilds nothing.
    if (m_details)
        m_details->setVisible(m_expanded);
    m_chevron->setExpanded(m_expanded);
    updateGeometry();
    Q_EMIT expandedChanged(m_expanded);
}

void ToolInvocationView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TranscriptSurface::paintBox(p, rect(), 8, AppPalette::card().resolve(this, 0.72),
                                AppPalette::border().resolve(this));
}

QSize ToolInvocationView::sizeHint() const
{
    // Asks for its full width, so a leading-aligned column gives it all the room up to the maximum.
    QSize size = QWidget::sizeHint();
    // Only the width is overridden; the height still comes from the layout's own hint.
    size.setWidth(maximumCardWidth);
    return size;
}
