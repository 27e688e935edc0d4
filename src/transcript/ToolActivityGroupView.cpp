/*
 * Shows a run of tool messages as a header with a title and summary state, above a box of rows
 * that is created the first time the group expands. ToolActivityGroupState decides the expansion;
 * this view applies that decision, syncs the rows, emits expandedChanged when the expansion flips
 * and stateChanged after every update. A ToolActivityRow is made for each message that carries an
 * invocation. Plain symbol-and-text rows are made only when no message carries one. Both kinds are
 * kept by message id and reused across updates.
 */
#include "transcript/ToolActivityGroupView.h"

#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/ToolActivityRow.h"
#include "transcript/ToolGroupHeader.h"
#include "transcript/TranscriptText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

ToolActivityGroupView::ToolActivityGroupView(const QList<ChatMessage>& messages, Decision onApprove,
                                             Decision onDeny, std::function<void()> onPreserveLayout,
                                             QWidget* parent)
    : QWidget(parent), m_messages(messages), m_onApprove(std::move(onApprove)), m_onDeny(std::move(onDeny)),
      m_onPreserveLayout(std::move(onPreserveLayout)), m_state(messages), m_header(new ToolGroupHeader(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(7);
    layout->addWidget(m_header);
    setMaximumWidth(maximumGroupWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_header, &QAbstractButton::clicked, this, &ToolActivityGroupView::toggleExpanded);
    // Applied at once, so a group that needs attention is built already open, with its rows.
    applyExpansion();
}

QUuid ToolActivityGroupView::firstMessageID() const
{
    // An empty group answers with the null QUuid.
    return m_messages.isEmpty() ? QUuid() : m_messages.first().id;
}

void ToolActivityGroupView::setMessages(const QList<ChatMessage>& messages)
{
    // The messages are stored first, because applyExpansion reads them to build the header and the
    // rows.
    m_messages = messages;
    const bool changed = m_state.setMessages(messages, m_onPreserveLayout);
    applyExpansion();
    if (changed)
        Q_EMIT expandedChanged(m_state.isExpanded());
    Q_EMIT stateChanged();
}

void ToolActivityGroupView::toggleExpanded()
{
    m_state.toggleExpanded(m_onPreserveLayout);
    applyExpansion();
    Q_EMIT expandedChanged(m_state.isExpanded());
    Q_EMIT stateChanged();
}

void ToolActivityGroupView::restoreState(const ToolActivityGroupState& state)
{
    // Reapplies the saved state to the current messages. If their signature differs from the saved
    // one, the automatic rule may still open or close the group, unless the user had toggled it.
    m_state = state;
    // Not on screen yet: nothing to keep in place.
    m_state.setMessages(m_messages, {});
    applyExpansion();
}

void ToolActivityGroupView::applyExpansion()
{
    const bool expanded = m_state.isExpanded();
    m_header->setContent(ToolActivityGroupState::title(m_messages),
                         ToolActivityGroupState::summaryState(m_messages), expanded);
    // The rows box is created once, on first expansion. Afterwards, collapsing only hides it.
    if (expanded && !m_rowsBox) {
        m_rowsBox = new QWidget(this);
        m_rowsLayout = new QVBoxLayout(m_rowsBox);
        m_rowsLayout->setContentsMargins(rowIndent, 0, 0, 0);
        m_rowsLayout->setSpacing(8);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_rowsBox);
    }
    if (m_rowsBox) {
        // Rows are synced only while the group is open. A collapsed group leaves its rows as they
        // were until it reopens.
        if (expanded)
            syncRows();
        m_rowsBox->setVisible(expanded);
    }
    updateGeometry();
}

QWidget* ToolActivityGroupView::makePlainRow(const ChatMessage& message)
{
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
    // A plain row shows at most four lines of content.
    text->setMaximumLineCount(4);
    TextStyle::setForegroundLevel(text, AppPalette::ForegroundLevel::secondary);
    // syncRows finds this text by its object name to update it in place.
    text->setObjectName(QStringLiteral("plainRowText"));
    layout->addWidget(image, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

void ToolActivityGroupView::syncRows()
{
    const bool hasCalls = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                      [](const ChatMessage& m) { return m.toolInvocation.has_value(); });
    QList<QWidget*> ordered;
    if (hasCalls) {
        // A row belongs to the message that carries its call, not to the call's id: calls read from a
        // saved transcript without ids share the empty id, and a row per id would lose or pile up rows.
        QHash<QUuid, ToolActivityRow*> kept;
        for (const auto& message : m_messages) {
            if (!message.toolInvocation)
                continue;
            const ToolInvocation& call = *message.toolInvocation;
            // take() removes each reused row from the old hash. The rows still in the hash
            // afterwards belong to messages that are gone, and are deleted.
            ToolActivityRow* row = m_callRows.take(message.id);
            if (row)
                row->setInvocation(call);
            else
                row = new ToolActivityRow(call, m_onApprove, m_onDeny, m_rowsBox);
            kept.insert(message.id, row);
            ordered.append(row);
        }
        // Switching between call rows and plain rows deletes every row of the other kind.
        qDeleteAll(m_callRows);
        m_callRows = std::move(kept);
        qDeleteAll(m_plainRows);
        m_plainRows.clear();
    } else {
        QHash<QUuid, QWidget*> kept;
        for (const auto& message : m_messages) {
            QWidget* row = m_plainRows.take(message.id);
            if (row)
                row->findChild<TranscriptText*>(QStringLiteral("plainRowText"))->setText(message.content);
            else
                row = makePlainRow(message);
            kept.insert(message.id, row);
            ordered.append(row);
        }
        qDeleteAll(m_plainRows);
        m_plainRows = std::move(kept);
        qDeleteAll(m_callRows);
        m_callRows.clear();
    }
    // Put the rows in order; only rows that moved are taken out of the layout.
    for (int i = 0; i < ordered.size(); ++i) {
        // A row already at its index stays where it is in the layout.
        if (m_rowsLayout->indexOf(ordered[i]) != i) {
            m_rowsLayout->removeWidget(ordered[i]);
            m_rowsLayout->insertWidget(i, ordered[i]);
        }
        // Rows created while the box is already visible start hidden, so each row is shown.
        ordered[i]->show();
    }
}

QList<QWidget*> ToolActivityGroupView::rowWidgets() const
{
    QList<QWidget*> rows;
    // Before the first expansion there is no layout, so the list is empty.
    if (!m_rowsLayout)
        return rows;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget* w = m_rowsLayout->itemAt(i)->widget())
            rows.append(w);
    return rows;
}

ToolActivityRow* ToolActivityGroupView::rowForCall(const QString& toolCallID) const
{
    // Calls that share an id resolve to the first matching message's row.
    for (const auto& message : m_messages) {
        if (message.toolInvocation && message.toolInvocation->id == toolCallID)
            return m_callRows.value(message.id);
    }
    return nullptr;
}

QSize ToolActivityGroupView::sizeHint() const
{
    // Asks for its full width, so a leading-aligned column gives it all the room up to the maximum.
    QSize size = QWidget::sizeHint();
    // Only the width is overridden; the height still comes from the layout.
    size.setWidth(maximumGroupWidth);
    return size;
}
