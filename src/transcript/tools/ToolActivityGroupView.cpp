/*
 * Shows one run of tool messages as a header over rows that exist only once the group has been
 * opened. The view keeps its own copy of the messages and a count of those carrying a call, lets
 * ToolActivityGroupState decide the expansion, and mirrors that in the header and a lazily created
 * ToolGroupRows box. ToolGroupRows asks for rows by row index through makeRow and releaseRow;
 * m_rowMessages maps each row index to a message index, and m_rowByMessage maps a message id to
 * its built row. One appended or replaced message takes a path that touches only that message; any
 * other change resynchronises all rows.
 */
#include "transcript/tools/ToolActivityGroupView.h"

#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptText.h"
#include "transcript/tools/ToolActivityRow.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolGroupHeader.h"
#include "transcript/tools/ToolGroupRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Messages carrying an invocation; seeds m_calls and recounts it after a whole-run change.
int callsIn(std::span<const ChatMessage> messages)
{
    return int(std::count_if(messages.begin(), messages.end(),
                             [](const ChatMessage& m) { return m.toolInvocation.has_value(); }));
}

} // namespace

// m_preserveLayout turns the state's announcement into layoutPreservationRequested, so it is
// emitted before the expansion flips; m_state is built from the span, not from m_messages.
ToolActivityGroupView::ToolActivityGroupView(std::span<const ChatMessage> messages, QWidget* parent)
    : QWidget(parent), m_messages(messages.begin(), messages.end()),
      m_preserveLayout([this] { Q_EMIT layoutPreservationRequested(); }), m_state(messages),
      m_header(new ToolGroupHeader(this)), m_calls(callsIn(messages))
{
    auto* layout = new QVBoxLayout(this);
    // Placeholder values: applyExpansion below replaces both with values reduced by the header's
    // ring padding.
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(7);
    layout->addWidget(m_header);
    setMaximumWidth(maximumGroupWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the parent layout ask the group's height for a given width, which the rows need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_header, &QAbstractButton::clicked, this, &ToolActivityGroupView::toggleExpanded);
    // A run that starts out needing attention is already expanded, so its rows box is created
    // here.
    applyExpansion(-1);
}

QUuid ToolActivityGroupView::firstMessageID() const
{
    // An empty run gives a null QUuid.
    return m_messages.isEmpty() ? QUuid() : m_messages.first().id;
}

void ToolActivityGroupView::setMessages(std::span<const ChatMessage> messages, int changedIndex)
{
    const int count = int(messages.size());
    const int known = int(m_messages.size());
    // Example: with 5 known messages, index 5 and count 6 is an append, index 2 and count 5 a
    // replacement; index -1, or index 5 with count 7, falls to the full path.
    const bool appended = changedIndex >= 0 && changedIndex == known && count == known + 1;
    const bool replaced = changedIndex >= 0 && changedIndex < known && count == known;
    bool changed = false;
    if (appended || replaced) {
        // One message: the tally and the rows follow it alone, whatever the run's length.
        const ChatMessage& after = messages[std::size_t(changedIndex)];
        // m_calls gains the new message's call here and, for a replacement, loses the old one's
        // below.
        m_calls += after.toolInvocation ? 1 : 0;
        if (appended) {
            m_messages.append(after);
            changed = m_state.setMessage(changedIndex, nullptr, after, count, m_preserveLayout);
        } else {
            // Stores the new message and keeps the old one, so the state can take it out of its
            // tally.
            const ChatMessage before = std::exchange(m_messages[changedIndex], after);
            m_calls -= before.toolInvocation ? 1 : 0;
            changed = m_state.setMessage(changedIndex, &before, after, count, m_preserveLayout);
        }
    } else {
        m_messages = QList<ChatMessage>(messages.begin(), messages.end());
        m_calls = callsIn(messages);
        changed = m_state.setMessages(messages, m_preserveLayout);
        // Forces applyExpansion to resynchronise every row.
        changedIndex = -1;
    }
    applyExpansion(changedIndex);
    // expandedChanged only when the state reports a flip; stateChanged always, because the calls'
    // states may have moved.
    if (changed)
        Q_EMIT expandedChanged(m_state.isExpanded());
    Q_EMIT stateChanged();
}

void ToolActivityGroupView::toggleExpanded()
{
    // The state announces through m_preserveLayout before inverting; expandedChanged is emitted
    // unconditionally here.
    m_state.toggleExpanded(m_preserveLayout);
    applyExpansion(-1);
    Q_EMIT expandedChanged(m_state.isExpanded());
    Q_EMIT stateChanged();
}

void ToolActivityGroupView::restoreState(const ToolActivityGroupState& state)
{
    // The copied state's tally belongs to the messages it last saw; setMessages brings it up to
    // m_messages, and its result is ignored with no signals sent.
    m_state = state;
    // Not on screen yet: nothing to keep in place.
    m_state.setMessages(m_messages, {});
    applyExpansion(-1);
}

bool ToolActivityGroupView::isBuildingRows() const
{
    // False while the group was never opened, since the box does not exist yet.
    return m_rowsBox && m_rowsBox->isBuilding();
}

void ToolActivityGroupView::applyExpansion(int changedIndex)
{
    const bool expanded = m_state.isExpanded();
    // The header is refreshed on every pass, whatever changed.
    m_header->setContent(m_state.title(), m_state.summaryState(), expanded);
    // The header's own room for its ring stands in for part of the space around it.
    layout()->setContentsMargins(0, 4 - ToolGroupHeader::ringPadY, 0,
                                 expanded ? 4 : 4 - ToolGroupHeader::ringPadY);
    layout()->setSpacing(7 - ToolGroupHeader::ringPadY);
    // The box is created on the first opening and kept afterwards, only hidden while closed; its
    // callbacks take row indices into m_rowMessages.
    if (expanded && !m_rowsBox) {
        m_rowsBox = new ToolGroupRows(
            rowIndent, [this](int index) { return makeRow(index); },
            [this](int index, QWidget* row) { releaseRow(index, row); }, this);
        // A built slice changes the group's height, so geometry is requested again before
        // forwarding.
        connect(m_rowsBox, &ToolGroupRows::rowsBuilt, this, [this] {
            updateGeometry();
            Q_EMIT rowsBuilt();
        });
        static_cast<QVBoxLayout*>(layout())->addWidget(m_rowsBox);
    }
    if (m_rowsBox) {
        if (!expanded) {
            // Closed rows are not kept in step; opening again brings them up to date.
            m_rowsInStep = false;
        } else if (!m_rowsInStep || changedIndex < 0 || m_rowsHaveCalls != hasCalls()) {
            syncRows();
        } else {
            updateRow(changedIndex);
        }
        m_rowsBox->setVisible(expanded);
    }
    updateGeometry();
}

QWidget* ToolActivityGroupView::makePlainRow(const ChatMessage& message)
{
    // Plain rows serve runs with no calls: a symbol by role and up to four lines of the message
    // text.
    auto* row = new QWidget(m_rowsBox);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString symbol = message.role == ChatMessage::Role::toolCall
                               ? QStringLiteral("terminal")
                               : QStringLiteral("arrow.turn.down.right");
    auto* image = new SymbolImage(
        symbol, 11, QFont::Medium,
        [](const QWidget* w) { return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w); },
        QSize(14, 14), row);
    auto* text = new TranscriptText(message.content, UiFont::monospaced(11), row);
    text->setMaximumLineCount(4);
    TextStyle::setForegroundLevel(text, AppPalette::ForegroundLevel::secondary);
    // refreshRow finds the text widget by this name.
    text->setObjectName(QStringLiteral("plainRowText"));
    layout->addWidget(image, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

bool ToolActivityGroupView::hasRow(const ChatMessage& message) const
{
    // Only calls have rows while the run has any.
    return !m_rowsHaveCalls || message.toolInvocation.has_value();
}

QWidget* ToolActivityGroupView::makeRow(int rowIndex)
{
    // Called lazily by ToolGroupRows; the row is recorded by message id so refreshRow and
    // releaseRow can find it.
    const ChatMessage& message = m_messages.at(m_rowMessages[std::size_t(rowIndex)]);
    QWidget* row = nullptr;
    if (m_rowsHaveCalls) {
        auto* call = new ToolActivityRow(*message.toolInvocation, m_rowsBox);
        connect(call, &ToolActivityRow::approveToolCall, this, &ToolActivityGroupView::approveToolCall);
        connect(call, &ToolActivityRow::denyToolCall, this, &ToolActivityGroupView::denyToolCall);
        // Parameters laid out on a worker come later than the row: it is measured again then, at
        // whatever place it has by that time.
        connect(call->details(), &ToolDetailSections::parametersShown, this, [this, id = message.id] {
            // The row's place is looked up again by message id, since rows may have moved since it
            // was made; no match means it is no longer listed and nothing happens.
            for (std::size_t i = 0; i < m_rowMessages.size(); ++i) {
                if (m_messages.at(m_rowMessages[i]).id == id) {
                    m_rowsBox->rowChanged(int(i));
                    updateGeometry();
                    Q_EMIT rowsBuilt();
                    return;
                }
            }
        });
        row = call;
    } else {
        row = makePlainRow(message);
    }
    m_rowByMessage.insert(message.id, row);
    return row;
}

void ToolActivityGroupView::releaseRow(int rowIndex, QWidget* row)
{
    // The map entry goes first; the widget is hidden now and deleted once control returns to the
    // event loop.
    m_rowByMessage.remove(m_messages.at(m_rowMessages[std::size_t(rowIndex)]).id);
    row->hide();
    row->deleteLater();
}

void ToolActivityGroupView::refreshRow(QWidget* row, const ChatMessage& message)
{
    // The cast relies on the rows having been built as call rows, which m_rowsHaveCalls records.
    if (m_rowsHaveCalls)
        static_cast<ToolActivityRow*>(row)->setInvocation(*message.toolInvocation);
    else
        row->findChild<TranscriptText*>(QStringLiteral("plainRowText"))->setText(message.content);
}

void ToolActivityGroupView::syncRows()
{
    // A row belongs to the message that carries its call, not to the call's id: calls read from a
    // saved transcript without ids share the empty id, and a row per id would lose or pile up rows.
    if (m_rowsHaveCalls != hasCalls()) {
        qDeleteAll(m_rowByMessage);
        m_rowByMessage.clear();
        m_rowsHaveCalls = hasCalls();
    }
    // m_rowMessages is rebuilt in message order; rows holds the kept widget, or null where no row
    // is built yet.
    m_rowMessages.clear();
    std::vector<QWidget*> rows;
    QHash<QUuid, QWidget*> kept;
    for (int i = 0; i < m_messages.size(); ++i) {
        const ChatMessage& message = m_messages.at(i);
        if (!hasRow(message))
            continue;
        m_rowMessages.push_back(i);
        // take empties the map as rows are kept, so what is left after the loop belongs to
        // messages that left the run or lost their row, and is deleted.
        QWidget* row = m_rowByMessage.take(message.id);
        if (row) {
            refreshRow(row, message);
            kept.insert(message.id, row);
        }
        rows.push_back(row);
    }
    qDeleteAll(m_rowByMessage);
    m_rowByMessage = std::move(kept);
    m_rowsInStep = true;
    m_rowsBox->setRows(std::move(rows));
}

void ToolActivityGroupView::updateRow(int index)
{
    const ChatMessage& message = m_messages.at(index);
    // Example: rows for messages {0, 2} in a run of 4, index 3 is an append; a message without a
    // row in a calls run adds nothing.
    const bool appended =
        index == m_messages.size() - 1 && (m_rowMessages.empty() || m_rowMessages.back() < index);
    if (appended) {
        if (hasRow(message)) {
            m_rowMessages.push_back(index);
            m_rowsBox->appendRow();
        }
        return;
    }
    // Binary search holds because m_rowMessages is ascending: built in order and only extended at
    // the end.
    const auto at = std::lower_bound(m_rowMessages.begin(), m_rowMessages.end(), index);
    const bool listed = at != m_rowMessages.end() && *at == index;
    // A message that gained or lost its call shifts every later row index, so the whole list is
    // redone.
    if (listed != hasRow(message)) {
        syncRows(); // the message gained or lost its call: rows move
        return;
    }
    if (!listed)
        return;
    // A row out of view may not be built; then there is nothing to refresh.
    if (QWidget* row = m_rowByMessage.value(message.id)) {
        refreshRow(row, message);
        m_rowsBox->rowChanged(int(at - m_rowMessages.begin()));
    }
}

QList<QWidget*> ToolActivityGroupView::rowWidgets() const
{
    return m_rowsBox ? m_rowsBox->builtRows() : QList<QWidget*>();
}

ToolActivityRow* ToolActivityGroupView::rowForCall(const QString& toolCallID) const
{
    // Null for plain rows, and for the first matching call whose row is not built.
    if (!m_rowsHaveCalls)
        return nullptr;
    for (const auto& message : m_messages) {
        if (message.toolInvocation && message.toolInvocation->id == toolCallID)
            return static_cast<ToolActivityRow*>(m_rowByMessage.value(message.id));
    }
    return nullptr;
}

QSize ToolActivityGroupView::sizeHint() const
{
    // Asks for its full width, so a leading-aligned column gives it all the room up to the maximum.
    QSize size = QWidget::sizeHint();
    // Height stays the layout's; only the width is raised to the maximum.
    size.setWidth(maximumGroupWidth);
    return size;
}
