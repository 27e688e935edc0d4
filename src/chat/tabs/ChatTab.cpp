/*
 * Paints and drives one chat tab. The constructor wires a click to onSelect, and wires the close
 * button's click and the Delete key to onClose; it also follows the session's title and model.
 * setActive switches Tab focus, the close button's visibility and the accessible selected flag
 * together. paintEvent lays out the icon, elided title and active marker from the fixed size
 * constants. keyPressEvent moves focus among sibling tabs ordered by x.
 */
#include "chat/tabs/ChatTab.h"

#include "chat/tabs/ChatTabAccessible.h"
#include "chat/tabs/ChatTabCloseButton.h"
#include "engine/ChatSession.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

ChatTab::ChatTab(ChatSession* session, std::function<void()> onSelect, std::function<void()> onClose,
                 QWidget* parent)
    : HoverButton(parent), m_session(session), m_close(new ChatTabCloseButton(this)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("ChatTab"));
    // Installs the accessibility factory once per process, before any interface for this tab is
    // requested.
    ChatTabAccessible::install();
    // Tabs start outside the Tab chain; setActive(true) adds only the active one.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_width, bodyHeight + markerHeight);
    connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
        if (onSelect)
            onSelect();
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    setAccessibleDescription(tr("Delete closes the chat"));
    if (session) {
        setAccessibleName(session->title());
        // The session is held by a QPointer, so the name is set only while it exists; the repaint
        // happens either way.
        connect(session, &ChatSession::titleChanged, this, [this] {
            if (m_session)
                setAccessibleName(m_session->title());
            update();
        });
        // A model change only repaints, since paintEvent reads the icon from the session each
        // time.
        connect(session, &ChatSession::selectedModelChanged, this, qOverload<>(&QWidget::update));
    }
    setTabWidth(m_width);
}

ChatSession* ChatTab::session() const
{
    return m_session.data();
}

void ChatTab::setTabWidth(int width)
{
    m_width = width;
    setFixedSize(width, bodyHeight + markerHeight);
    // The close button sits at the right padding, centred in the body: width 220 gives x =
    // 220-12-14 = 194, y = (36-14)/2 = 11.
    m_close->move(width - sidePadding - closeSide, (bodyHeight - closeSide) / 2);
    update();
}

void ChatTab::setActive(bool active)
{
    // Setting the same state again does nothing, so no repeated accessibility event is sent.
    if (m_isActive == active)
        return;
    m_isActive = active;
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    syncClose();
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The event flags only which state changed; the screen reader then reads the new value
        // from ChatTabAccessible::state.
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool ChatTab::showsCloseButton() const
{
    return m_isActive || isHovered();
}

void ChatTab::syncClose()
{
    // m_close is always built as a ChatTabCloseButton in the constructor, so the static cast
    // holds.
    static_cast<ChatTabCloseButton*>(m_close)->setShown(showsCloseButton());
}

QSize ChatTab::sizeHint() const
{
    return QSize(m_width, bodyHeight + markerHeight);
}

void ChatTab::hoverChanged()
{
    syncClose();
}

void ChatTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect body(0, 0, width(), bodyHeight);
    if (showsHoverFill())
        painter.fillRect(body, AppPalette::accent().resolve(this, hoverOpacity));
    const auto level =
        m_isActive ? AppPalette::ForegroundLevel::primary : AppPalette::ForegroundLevel::secondary;
    const QColor color = AppPalette::foreground(level, this);

    int x = sidePadding;
    if (m_session) {
        // The model's icon goes in a 14-wide column at the left padding, drawn at size 11 and
        // Medium weight in the tab's text colour.
        IconRegistry::paint(painter, QRectF(x, 0, iconWidth, bodyHeight), m_session->selectedModel().icon, 11,
                            QFont::Medium, color);
        x += iconWidth + spacing;
        // The title always stops short of the close button's column, whether or not the button
        // shows. At width 220: x = 12+14+6 = 32, titleRight = 220-12-14-6 = 188, so the title gets
        // 156.
        const int titleRight = width() - sidePadding - closeSide - spacing;
        const QFont font = UiFont::system(12, m_isActive ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(color);
        // qMax keeps the width at 0 rather than negative on a very narrow tab.
        const QRect titleRect(x, 0, qMax(0, titleRight - x), bodyHeight);
        const QString title =
            QFontMetrics(font).elidedText(m_session->title(), Qt::ElideRight, titleRect.width());
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    }
    // The marker is inset 8 on each side, in the 2 points below the body.
    if (m_isActive)
        painter.fillRect(QRect(8, bodyHeight, width() - 16, markerHeight),
                         AppPalette::foreground().resolve(this));
    // The focus ring circles only the body, not the marker, with radius 5.
    FocusRing::paintIfShown(painter, QRectF(body), 5, this);
}

void ChatTab::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Only a bare Delete closes; the event is accepted first, and nothing further runs after the
    // handler.
    if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_onClose)
            m_onClose();
        return;
    }
    // All other keys, Space and Return among them, get the button's usual handling.
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Home && key != Qt::Key_End) {
        HoverButton::keyPressEvent(event);
        return;
    }
    QList<ChatTab*> row;
    if (parentWidget())
        row = parentWidget()->findChildren<ChatTab*>(Qt::FindDirectChildrenOnly);
    // Siblings are sorted by x, so the arrows follow on-screen order rather than child order.
    std::sort(row.begin(), row.end(), [](ChatTab* a, ChatTab* b) { return a->x() < b->x(); });
    const qsizetype at = row.indexOf(this);
    qsizetype to = at;
    if (key == Qt::Key_Home)
        to = 0;
    else if (key == Qt::Key_End)
        to = row.size() - 1;
    else
        to = std::clamp<qsizetype>(at + (key == Qt::Key_Left ? -1 : 1), 0, row.size() - 1);
    // The key is accepted even when the focus does not move, so it does not travel on to the
    // parent.
    event->accept();
    if (to < 0 || to == at)
        return;
    ChatTab* next = row.at(to);
    next->setFocus(Qt::TabFocusReason);
    // Walks up to the nearest scroll area and scrolls it until the newly focused tab is fully in
    // view, with no margin.
    for (QWidget* p = next->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(next, 0, 0);
            break;
        }
    }
}
