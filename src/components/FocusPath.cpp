/*
 * Records where a widget sits under a root as a list of steps. Each step names a child by its
 * class name, its object name and its index among the siblings that match both. resolve walks the
 * same steps again, possibly under a rebuilt tree. When the walk fails, it falls back on
 * FocusChain::order and takes the first Tab stop under the deepest widget it reached, climbing
 * toward the root.
 */
#include "components/FocusPath.h"

#include "components/FocusChain.h"

#include <QWidget>

namespace {

bool isLike(const QWidget* w, const QByteArray& className, const QString& objectName)
{
    // Windows are never counted, so a child window does not shift a sibling's index.
    return !w->isWindow() && className == w->metaObject()->className() && w->objectName() == objectName;
}

QList<QWidget*> likeChildren(const QWidget* parent, const QByteArray& className, const QString& objectName)
{
    QList<QWidget*> out;
    for (QObject* object : parent->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w && isLike(w, className, objectName))
            out << w;
    }
    return out;
}

} // namespace

FocusPath FocusPath::of(const QWidget* root, const QWidget* widget)
{
    FocusPath path;
    if (!root || !widget || !root->isAncestorOf(widget))
        return path;
    for (const QWidget* w = widget; w && w != root; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QByteArray className = w->metaObject()->className();
        const int index = int(likeChildren(parent, className, w->objectName()).indexOf(w));
        path.m_steps.prepend(Step{className, w->objectName(), index});
    }
    return path;
}

QWidget* FocusPath::resolve(QWidget* root) const
{
    if (!root || m_steps.isEmpty())
        return nullptr;
    QList<QWidget*> reached{root};
    for (const Step& step : m_steps) {
        const QList<QWidget*> like = likeChildren(reached.last(), step.className, step.objectName);
        // A step that no longer matches ends the walk, and reached then holds the deepest widgets
        // still found.
        if (step.index < 0 || step.index >= like.size())
            break;
        reached << like.at(step.index);
    }
    // Every step matched only when reached holds the root plus one widget per step; three steps
    // reach four widgets, for example.
    if (reached.size() == m_steps.size() + 1) {
        QWidget* target = reached.last();
        if (FocusChain::order(target->parentWidget()).contains(target))
            return target;
    }
    while (!reached.isEmpty()) {
        const QList<QWidget*> stops = FocusChain::order(reached.takeLast());
        if (!stops.isEmpty())
            return stops.first();
    }
    return nullptr;
}
