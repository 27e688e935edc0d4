#pragma once

#include "components/SliceDeleter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVector>

class QWidget;

// A long column of items of which only those near what is visible have widgets: each item has a key
// and a height (measured from its row, or the client's estimate until it has been measured); the
// column places them top to bottom, builds the rows of the items that come into the visible band
// (plus a margin) and releases the rows that fall far behind it, handing them to one slice-by-slice
// deleter. A released item keeps its measured height, so coming back to it moves nothing.
//
// The first item in the band is the anchor: when heights above it change (a row built there turned out
// taller than its estimate, items inserted above), the column reports how far the anchor moved
// (takeShift) so the owner scrolls by as much and what the user looks at holds still.
//
// It knows nothing of what its rows show: the client builds a row for an index, estimates heights,
// says which rows must stay built, and takes what must outlive a row when it is released. It never
// measures from paint, and work is done only in layout() and ensureRow().
class VirtualColumn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VirtualColumn)

public:
    using Key = QByteArray;

    class Client
    {
    public:
        virtual ~Client() = default;
        // The row of the item at `index`, a child of the host; the column places and shows it.
        virtual QWidget* buildRow(int index) = 0;
        virtual int estimateHeight(int index, int width) const = 0;
        // Rows that stay built wherever the band is (a reply still streaming into its row).
        virtual bool keepsRow(int index) const
        {
            Q_UNUSED(index);
            return false;
        }
        // Called just before the row goes: what must survive it is kept outside the row now.
        virtual void releasingRow(int index, QWidget* row)
        {
            Q_UNUSED(index);
            Q_UNUSED(row);
        }
        // Called after releasingRow: the client may keep the row to make another item's row of it
        // (true: the column lets go of it and the client hides it; false: it is deleted).
        virtual bool recycleRow(int index, QWidget* row)
        {
            Q_UNUSED(index);
            Q_UNUSED(row);
            return false;
        }
        // The row's height at a width; by default its height for width (or its size hint's height).
        virtual int measureRow(QWidget* row, int width) const;
    };

    VirtualColumn(QWidget* host, Client* client, QObject* parent = nullptr);
    ~VirtualColumn() override;

    // Items.
    int count() const { return int(m_items.size()); }
    Key key(int index) const { return m_items.at(index).key; }
    int indexOf(const Key& key) const;
    void insertItems(int position, const QVector<Key>& keys);
    // Room for `count` items, for a client about to put them in a slice at a time: the key index would
    // otherwise grow, and copy itself, in the middle of a slice.
    void reserve(int count);
    void removeItems(int position, int count);
    // The items become `keys`: the rows (and measured heights) of keys that stay are kept, the others
    // are released. The client updates kept rows itself and tells itemChanged().
    void setItems(const QVector<Key>& keys);
    // The item's content changed: its row is measured again at the next layout (its estimate is
    // taken again when it has no row).
    void itemChanged(int index);

    // Where the items go in the host: from (x, y), `width` wide, `spacing` apart.
    void setPlacement(int x, int y, int width);
    void setSpacing(int spacing);
    int width() const { return m_width; }
    int top(int index) const;
    int height(int index) const { return m_items.at(index).height; }
    bool isMeasured(int index) const { return m_items.at(index).measuredAt == m_width && m_width > 0; }
    // From the first item's top to the last one's bottom.
    int contentHeight() const;

    // Rows.
    QWidget* row(int index) const { return m_items.at(index).row; }
    // The row of the item, built now when it is not (and measured at the next layout).
    QWidget* ensureRow(int index);
    int indexOfRow(QWidget* row) const;
    int builtCount() const { return int(m_rowKeys.size()); }
    // Releases every row the client does not keep; the items keep their heights, and the next layout
    // builds those in the band again (new colours, say).
    void releaseRows();

    // The visible band in the host's coordinates; its first item becomes the anchor.
    void setBand(int top, int height);
    // The band at the end of the column (a conversation at its end): there is no anchor, what
    // changes moves nothing (the owner keeps its view at the end).
    void setBandAtEnd(int height);
    int bandTop() const { return m_bandTop + m_y; }
    // Builds the rows in the band and its margin, measures what is out of date, places the rows and
    // releases those far from the band. True when a height changed.
    bool layout();
    // Whether layout() has something to do for the present band.
    bool needsLayout() const;
    // How far the anchor moved since the last call (never while the band is at the end).
    int takeShift() { return std::exchange(m_pendingShift, 0); }

    // Rows ahead of the band, both ways, are built in the owner's idle time, so that the next step of
    // the view finds them built: up to `pixels` beyond the band's margin (0, the default: none). Rows
    // are released only beyond that, so what was built ahead stays until the band leaves it behind.
    // Then layout() builds only the band itself; its margin is built ahead with the rest.
    void setAheadDistance(int pixels);
    // Whether an item within the ahead distance has no row.
    bool hasAheadWork() const;
    // Builds and measures rows ahead of the band, nearest first (below and above in turn), at least
    // one and then until `budgetNs` has passed. True when a height changed: a layout() is due (which
    // reports the anchor's move).
    bool buildAhead(qint64 budgetNs);

    // While frozen (the client's items are being replaced), nothing is built, measured or estimated.
    void setFrozen(bool frozen) { m_frozen = frozen; }

    SliceDeleter& deleter() { return m_deleter; }

Q_SIGNALS:
    // A row's height changed on its own (a group opened): a layout() is due.
    void rowResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item
    {
        Key key;
        QWidget* row = nullptr;
        int height = 0;
        int measuredAt = -1; // the width the height was measured at; -1 while it is an estimate
        bool dirty = false;
    };

    void reindexAround(int position, int moved, int added = 0);
    void touched(int index);
    void updateTops() const;
    // Items overlapping [top, bottom) of the column's own coordinates.
    std::pair<int, int> itemsIn(int top, int bottom) const;
    void setAnchorFromBand();
    void followAnchor();
    void build(int index);
    void release(int index);
    bool measure(int index);
    int margin() const;
    int releaseDistance() const;
    int layoutMargin() const;
    int effectiveBandTop() const;
    std::pair<int, int> aheadRange() const;

    QWidget* m_host;
    Client* m_client;
    QVector<Item> m_items;
    // Each key's index less `m_indexShift`: items put in or taken out near the top move every later
    // index, and the shift lets the entries above the change move instead, the shorter side.
    QHash<Key, int> m_index;
    int m_indexShift = 0;
    QHash<QWidget*, Key> m_rowKeys;
    mutable QVector<int> m_tops; // per item, in the column's own coordinates; the end last
    mutable int m_firstMoved = 0;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_spacing = 0;
    int m_bandTop = 0; // the column's own coordinates
    int m_bandHeight = 0;
    bool m_bandAtEnd = false;
    int m_anchor = -1;
    int m_anchorTop = 0;
    int m_pendingShift = 0;
    int m_ahead = 0;
    bool m_frozen = false;
    SliceDeleter m_deleter;
};
