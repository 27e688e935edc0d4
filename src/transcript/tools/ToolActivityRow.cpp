/*
 * Draws one tool call as a card: a summary line of symbol, title, mini status and elided summary,
 * then ToolDetailSections, whose approve and deny signals it forwards. setInvocation does nothing
 * on an equal invocation, recomputes the summary only when the name or input changed, and hands
 * every change to the details. A long input's summary is made on a worker, and a generation
 * counter drops results that arrive after newer input.
 */
#include "transcript/tools/ToolActivityRow.h"

#include "components/ElidedTextLabel.h"
#include "components/SymbolImage.h"
#include "platform/BackgroundTask.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptSurface.h"
#include "transcript/tools/ToolCallSummary.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolMiniStatus.h"
#include "transcript/tools/ToolStateStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// The colour callback reads m_invocation.state when painted, so a state change recolours the
// symbol without replacing the callback.
ToolActivityRow::ToolActivityRow(const ToolInvocation& invocation, QWidget* parent)
    : QWidget(parent), m_invocation(invocation),
      m_symbol(new SymbolImage(
          ToolStateStyle::toolSymbol(invocation.name), 11, QFont::Medium,
          [this](const QWidget* w) { return ToolStateStyle::toolSymbolColor(m_invocation.state, w); },
          QSize(14, 14), this)),
      m_name(new QLabel(this)), m_status(new ToolMiniStatus(invocation.state, this)),
      m_summary(new ElidedTextLabel(1, this)),
      m_details(new ToolDetailSections(invocation, {8, 0, true}, this))
{
    connect(m_details, &ToolDetailSections::approveToolCall, this, &ToolActivityRow::approveToolCall);
    connect(m_details, &ToolDetailSections::denyToolCall, this, &ToolActivityRow::denyToolCall);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(UiFont::system(12, QFont::DemiBold));
    TextStyle::setForegroundLevel(m_name, AppPalette::ForegroundLevel::secondary);
    m_summary->setFont(UiFont::monospaced(12, QFont::Medium));
    TextStyle::setForegroundLevel(m_summary, AppPalette::ForegroundLevel::primary);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(m_symbol);
    line->addWidget(m_name);
    line->addWidget(m_status);
    line->addWidget(m_summary, 1);
    line->addSpacing(8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addLayout(line);
    layout->addWidget(m_details);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_invocation.name.append(u'\x01'); // differs, so the first apply writes every part
    // After the marker above, the equality check fails and summaryChanged is true, so every part
    // is written.
    setInvocation(invocation);
}

void ToolActivityRow::setInvocation(const ToolInvocation& invocation)
{
    if (invocation == m_invocation)
        return;
    // The summary is made from the name and input only, so state or output changes skip it.
    const bool summaryChanged =
        invocation.name != m_invocation.name || invocation.input != m_invocation.input;
    m_invocation = invocation;
    m_symbol->setSymbolName(ToolStateStyle::toolSymbol(invocation.name));
    m_name->setText(ToolStateStyle::toolTitle(invocation.name));
    m_status->setState(invocation.state);
    if (summaryChanged)
        showSummary();
    // The details receive every change, output included.
    m_details->setInvocation(invocation);
}

void ToolActivityRow::showSummary()
{
    // Bumped on the short path too: long input A goes to a worker as generation 1, short input B
    // shows at once as 2, and A's result arrives with 1 and is dropped.
    const int generation = ++m_summaryGeneration;
    if (m_invocation.input.size() <= ToolDetailSections::parametersAtOnceLength) {
        m_summary->setText(ToolCallSummary::toolCallSummary(m_invocation));
        return;
    }
    // The summary reads the whole input: a long one on a worker, as the parameters are, the line
    // keeping what it showed until the newest input's summary is ready.
    BackgroundTask::run(
        this, [invocation = m_invocation] { return ToolCallSummary::toolCallSummary(invocation); },
        [this, generation](const QString& summary) {
            if (generation == m_summaryGeneration)
                m_summary->setText(summary);
        });
}

void ToolActivityRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Rounded card of radius 7, with the card and border colours at partial opacity.
    TranscriptSurface::paintBox(p, rect(), 7, AppPalette::card().resolve(this, 0.42),
                                AppPalette::border().resolve(this, 0.72));
}
