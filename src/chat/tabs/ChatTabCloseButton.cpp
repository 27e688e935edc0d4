/*
 * A close button that always keeps its place, but paints and takes mouse clicks only while shown;
 * setShown switches both together.
 */
#include "chat/tabs/ChatTabCloseButton.h"

#include "chat/tabs/ChatTab.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"

#include <QPainter>

ChatTabCloseButton::ChatTabCloseButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("ChatTabClose"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(ChatTab::closeSide, ChatTab::closeSide);
    setAccessibleName(tr("Close chat"));
    setToolTip(tr("Close chat"));
    // Starts transparent to the mouse, in step with m_shown being false.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatTabCloseButton::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    // An unseen close button must not swallow the click that selects the tab.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    update();
}

void ChatTabCloseButton::paintEvent(QPaintEvent*)
{
    // Nothing is painted while hidden, but the widget still takes up its space.
    if (!m_shown)
        return;
    QPainter painter(this);
    IconRegistry::paint(painter, QRectF(rect()), QStringLiteral("xmark"), 9, QFont::DemiBold,
                        AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, this));
}
