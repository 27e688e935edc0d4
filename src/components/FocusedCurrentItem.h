#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

// An item view's current item while the view holds the keyboard focus, and none while it does not.
// Qt's accessible cells report the current one as focused whether or not its view has the focus, so
// a screen reader would hear two focused controls: the one that has the keyboard and that item. The
// current item is kept aside when the focus leaves and given back when it returns, so the keyboard
// goes on from the same row. Never changes the selection; code that reads the current item of a view
// without the focus reads none.
class FocusedCurrentItem final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusedCurrentItem)

public:
    // Watches `view` from now on, as long as it lives.
    static void install(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusedCurrentItem(QAbstractItemView* view);

    QAbstractItemView* m_view;
    QPersistentModelIndex m_kept;
};
