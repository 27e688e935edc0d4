/*
 * Mirrors a ChatSession's message list as a column of PlainTranscriptRow widgets inside a scroll
 * area. The session's reset, append and change signals map to rebuild, insertRow and updateRow,
 * each keyed by message index, so row i shows message i. Two scroll-bar connections keep the view
 * pinned: valueChanged records whether the user is near the end, and rangeChanged jumps to the new
 * end while that holds.
 */
#include "chat/PlainTranscriptView.h"

#include "chat/PlainTranscriptRow.h"
#include "engine/ChatSession.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// How close to the end the view must be to keep following new text.
constexpr int followSlack = 8;
constexpr int maxColumnWidth = 760;
} // namespace

PlainTranscriptView::PlainTranscriptView(ToolDecisions decisions, QWidget* parent)
    : ChatTranscriptSlot(parent), m_decisions(std::move(decisions))
{
    setObjectName(QStringLiteral("transcript"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(24, 12, 24, 12);
    auto* columnWidget = new QWidget(page);
    columnWidget->setMaximumWidth(maxColumnWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    m_column->addStretch(1);
    pageLayout->addStretch(1);
    // The side stretches share only what is left over once the column reaches maxColumnWidth, so
    // the column fills narrow views and is centred in wide ones.
    pageLayout->addWidget(columnWidget, 10000);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_followsBottom = value >= bar->maximum() - followSlack; });
    // When content grows the value stays put, so the flag set by the last scroll decides whether
    // to jump to the new end.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int) { followBottomIfPinned(); });
}

void PlainTranscriptView::setSession(ChatSession* session)
{
    if (m_session == session)
        return;
    // Removes every connection from the old session to this view, not only the three made below.
    if (m_session)
        m_session->disconnect(this);
    m_session = session;
    if (m_session) {
        connect(m_session, &ChatSession::messagesReset, this, &PlainTranscriptView::rebuild);
        connect(m_session, &ChatSession::messageAppended, this, &PlainTranscriptView::insertRow);
        connect(m_session, &ChatSession::messageChanged, this, &PlainTranscriptView::updateRow);
    }
    // A new session opens following its end.
    m_followsBottom = true;
    rebuild();
}

void PlainTranscriptView::resumeAutoScroll()
{
    m_followsBottom = true;
    followBottomIfPinned();
}

void PlainTranscriptView::rebuild()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    const int count = m_session ? int(m_session->messages().size()) : 0;
    for (int i = 0; i < count; ++i)
        insertRow(i);
}

void PlainTranscriptView::insertRow(int index)
{
    // Only an index up to the current row count is accepted, so rows stay contiguous: with 3 rows,
    // index 3 appends and index 5 is ignored.
    if (!m_session || index < 0 || index > m_rows.size() || index >= m_session->messages().size())
        return;
    auto* row = new PlainTranscriptRow(m_decisions.approve, m_decisions.deny);
    row->setMessage(m_session->messages().at(index));
    m_rows.insert(index, row);
    // The stretch stays last, so rows sit at the top of a short transcript.
    m_column->insertWidget(index, row);
}

void PlainTranscriptView::updateRow(int index)
{
    // Needs both an existing row and a message at the index.
    if (!m_session || index < 0 || index >= m_rows.size() || index >= m_session->messages().size())
        return;
    m_rows.at(index)->setMessage(m_session->messages().at(index));
}

void PlainTranscriptView::followBottomIfPinned()
{
    if (m_followsBottom)
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

QString PlainTranscriptView::rowText(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->text() : QString();
}

QAbstractButton* PlainTranscriptView::allowButton(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->allowButton() : nullptr;
}

QAbstractButton* PlainTranscriptView::denyButton(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index)->denyButton() : nullptr;
}
