/*
 * Filters one item view's focus events. On focus out it stores the current index in a persistent
 * index and clears it. On focus in it restores that index with NoUpdate, leaving the selection
 * untouched, but only if the view still shows the same model.
 */
#include "components/FocusedCurrentItem.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>

FocusedCurrentItem::FocusedCurrentItem(QAbstractItemView* view) : QObject(view), m_view(view)
{
    view->installEventFilter(this);
}

void FocusedCurrentItem::install(QAbstractItemView* view)
{
    new FocusedCurrentItem(view);
}

bool FocusedCurrentItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view)
        return false;
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection)
        return false;
    if (event->type() == QEvent::FocusOut) {
        if (selection->currentIndex().isValid()) {
            m_kept = selection->currentIndex();
            selection->clearCurrentIndex();
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Before the view's own handling, which would make the first item current.
        if (!selection->currentIndex().isValid() && m_kept.isValid() && m_kept.model() == m_view->model())
            selection->setCurrentIndex(m_kept, QItemSelectionModel::NoUpdate);
        // The kept index is dropped on every focus in, used or not, so a stale one is never
        // restored later.
        m_kept = QPersistentModelIndex();
    }
    return false;
}
