#include "components/FocusChain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char* shownOnlyProperty = "kavriFocusChainShownOnly";

// Out of a marked scroll area's sight: a control of its rows not wholly inside its viewport.
bool isHiddenByScrolling(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
        if (!area || !area->property(shownOnlyProperty).toBool())
            continue;
        const QWidget* viewport = area->viewport();
        if (!viewport->isAncestorOf(w))
            continue;
        const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
        if (!viewport->rect().contains(shown))
            return true;
    }
    return false;
}

// Inside a pane collapsed to nothing (the sidebar while it is hidden): shown to Qt, seen by nobody.
bool isCollapsedAway(const QWidget* w)
{
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        if (p->width() <= 0 || p->height() <= 0)
            return true;
    }
    return false;
}

bool takesTab(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
           !isHiddenByScrolling(w) && !isCollapsedAway(w);
}

void collect(QWidget* parent, QList<QWidget*>& out)
{
    QList<QWidget*> children;
    for (QObject* object : parent->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (!w || w->isWindow() || w->isHidden() || (w->windowFlags() & Qt::SubWindow) == Qt::SubWindow)
            continue;
        children << w;
    }
    // Reading order by centres, so items of different heights centred on one line keep left to right.
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint ca = a->geometry().center();
        const QPoint cb = b->geometry().center();
        if (ca.y() != cb.y()) {
            // Side by side when each one's centre lies within the other's height: a row.
            const bool sameRow = a->geometry().top() <= cb.y() && cb.y() <= a->geometry().bottom() &&
                                 b->geometry().top() <= ca.y() && ca.y() <= b->geometry().bottom();
            if (!sameRow)
                return ca.y() < cb.y();
        }
        return ca.x() < cb.x();
    });
    for (QWidget* w : std::as_const(children)) {
        out << w;
        collect(w, out);
    }
}

void showInScrollAreas(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            if (area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w, 0, 0);
        }
    }
}

} // namespace

namespace FocusChain {

void visitShownOnly(QAbstractScrollArea* area)
{
    area->setProperty(shownOnlyProperty, true);
}

QList<QWidget*> order(QWidget* root)
{
    QList<QWidget*> all;
    if (root && root->isVisible())
        collect(root, all);
    QList<QWidget*> out;
    for (QWidget* w : std::as_const(all)) {
        if (takesTab(w))
            out << w;
    }
    return out;
}

bool move(QWidget* root, bool next)
{
    if (!root || !root->isVisible())
        return false;
    QList<QWidget*> all;
    collect(root, all);
    // Where the focus sits in reading order: the focused widget, or the nearest of its parents that
    // is listed (a focus proxy's owner, a widget inside an overlay).
    qsizetype at = -1;
    for (QWidget* w = QApplication::focusWidget(); w && at < 0 && w != root; w = w->parentWidget())
        at = all.indexOf(w);
    const qsizetype count = all.size();
    QWidget* target = nullptr;
    for (qsizetype step = 1; step <= count && !target; ++step) {
        qsizetype i = 0;
        if (at < 0)
            i = next ? step - 1 : count - step;
        else
            i = ((at + (next ? step : -step)) % count + count) % count;
        if (takesTab(all.at(i)))
            target = all.at(i);
    }
    if (!target)
        return false;
    QWidget* w = target;
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    showInScrollAreas(w);
    return true;
}

} // namespace FocusChain
