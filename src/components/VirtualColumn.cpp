/*
 * Keeps one record per item (key, row, height, the width it was measured at, a dirty flag) and a
 * cached array of running tops that updateTops rebuilds only from the first item touched since the
 * last rebuild. Items are found by key through a hash whose stored indexes share an offset, and
 * built rows map to keys rather than indexes, so inserts and removals leave both valid. layout()
 * follows the anchor, builds and measures band rows until heights settle, releases far rows and
 * places the rest; buildAhead() builds in idle slices, and the event filter flags rows whose
 * height changed on their own.
 */
#include "components/VirtualColumn.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Rounds of building and measuring per layout: a row that turns out shorter than its estimate can
// pull more items into the band.
constexpr int kMaxRounds = 8;

} // namespace

// The result is clamped to the row's minimum and maximum height: a size hint of 30 with a minimum
// of 40 measures 40.
int VirtualColumn::Client::measureRow(QWidget* row, int width) const
{
    const int h = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::clamp(h, row->minimumHeight(), row->maximumHeight());
}

VirtualColumn::VirtualColumn(QWidget* host, Client* client, QObject* parent)
    : QObject(parent), m_host(host), m_client(client)
{
    // The tops array holds one entry more than there are items, the last being the column's end;
    // an empty column ends at 0.
    m_tops.append(0);
}

// The rows belong to the host; their filters go with the column.
VirtualColumn::~VirtualColumn() = default;

int VirtualColumn::indexOf(const Key& key) const
{
    const auto it = m_index.constFind(key);
    // Stored values are relative to m_indexShift, so adding it gives the current index.
    return it == m_index.constEnd() ? -1 : *it + m_indexShift;
}

void VirtualColumn::reindexAround(int position, int moved, int added)
{
    // The items from `position` on, the first `added` of them new, have moved by `moved`: either they
    // are all stored again, or the shift takes the move and the entries before the moved ones are.
    if (position < m_items.size() - position) {
        // Example: inserting 2 at position 3 into 10 items leaves 12; 3 is less than 9, so the
        // shift grows by 2 and only entries 0 to 4 are stored again, the old ones back at their
        // places and the new ones at 3 and 4.
        m_indexShift += moved;
        for (int i = 0; i < position + added; ++i)
            m_index.insert(m_items[i].key, i - m_indexShift);
    } else {
        for (int i = position; i < m_items.size(); ++i)
            m_index.insert(m_items[i].key, i - m_indexShift);
    }
}

void VirtualColumn::touched(int index)
{
    m_firstMoved = std::min(m_firstMoved, std::max(0, index));
}

void VirtualColumn::reserve(int count)
{
    m_items.reserve(count);
    m_index.reserve(count);
}

void VirtualColumn::insertItems(int position, const QVector<Key>& keys)
{
    if (keys.isEmpty())
        return;
    position = std::clamp(position, 0, count());
    QVector<Item> added;
    added.reserve(keys.size());
    for (const Key& key : keys) {
        Item item;
        item.key = key;
        added.append(item);
    }
    m_items.insert(position, keys.size(), Item());
    std::copy(added.cbegin(), added.cend(), m_items.begin() + position);
    for (int i = position; i < position + keys.size(); ++i)
        m_items[i].height = std::max(0, m_client->estimateHeight(i, m_width));
    reindexAround(position, int(keys.size()), int(keys.size()));
    // An anchor at or after the insertion point moves with its item, so followAnchor later sees
    // that item's top move down.
    if (m_anchor >= position)
        m_anchor += int(keys.size());
    touched(position);
}

void VirtualColumn::removeItems(int position, int count)
{
    position = std::clamp(position, 0, this->count());
    count = std::clamp(count, 0, this->count() - position);
    if (count == 0)
        return;
    for (int i = position; i < position + count; ++i) {
        // Rows go while the items are still in place, so releasingRow gets the index they had.
        release(i);
        m_index.remove(m_items[i].key);
    }
    m_items.remove(position, count);
    reindexAround(position, -count);
    // Example: removing 2 at position 3 moves an anchor at 7 to 5; an anchor at 3 or 4 was
    // removed, and -1 makes the next layout take one from the band.
    if (m_anchor >= position + count)
        m_anchor -= count;
    else if (m_anchor >= position)
        m_anchor = -1;
    touched(position);
}

void VirtualColumn::setItems(const QVector<Key>& keys)
{
    const Key anchorKey = m_anchor >= 0 && m_anchor < count() ? m_items[m_anchor].key : Key();
    QVector<Item> items;
    items.reserve(keys.size());
    QHash<Key, int> index;
    index.reserve(keys.size());
    for (const Key& key : keys) {
        const int old = indexOf(key);
        Item item;
        if (old >= 0) {
            // A kept key carries over its row, height and measured width; clearing the old slot's
            // row keeps the loop below from releasing it.
            item = m_items[old];
            m_items[old].row = nullptr;
        }
        item.key = key;
        index.insert(key, int(items.size()));
        items.append(item);
    }
    // What did not stay goes.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].row)
            release(i);
    }
    m_items.swap(items);
    m_index.swap(index);
    m_indexShift = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        // Only items never measured and without a row get a fresh estimate at their new index.
        if (m_items[i].measuredAt < 0 && !m_items[i].row)
            m_items[i].height = std::max(0, m_client->estimateHeight(i, m_width));
    }
    m_anchor = anchorKey.isEmpty() ? -1 : indexOf(anchorKey);
    touched(0);
}

void VirtualColumn::itemChanged(int index)
{
    if (index < 0 || index >= count() || m_frozen)
        return;
    Item& item = m_items[index];
    if (item.row) {
        item.dirty = true;
        return;
    }
    // Without a row the item falls back to an estimate, and tops move only if that estimate
    // differs.
    item.measuredAt = -1;
    const int h = std::max(0, m_client->estimateHeight(index, m_width));
    if (h != item.height) {
        item.height = h;
        touched(index);
    }
}

void VirtualColumn::setPlacement(int x, int y, int width)
{
    if (x == m_x && y == m_y && width == m_width)
        return;
    // The band stays where it is in the host while the column moves under it.
    m_bandTop += m_y - y;
    // Above, a column moving from y 100 to 80 turns a band top of 50 into 70, still 150 in the
    // host. A new width makes every built row dirty so needsLayout reports it; heights stay until
    // remeasured.
    if (width != m_width) {
        for (Item& item : m_items) {
            if (item.row)
                item.dirty = true;
        }
    }
    m_x = x;
    m_y = y;
    m_width = width;
}

void VirtualColumn::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    touched(0);
}

void VirtualColumn::updateTops() const
{
    const int n = count();
    if (m_tops.size() == n + 1 && m_firstMoved >= n)
        return;
    // Tops before the first moved item still hold, whatever was inserted or removed after it.
    const int from = std::clamp(std::min(m_firstMoved, int(m_tops.size()) - 1), 0, n);
    m_tops.resize(n + 1);
    // Each later top adds the item's height and the spacing: heights 10 and 20 with spacing 4 give
    // tops 0 and 14 and an end of 38, one spacing past the last bottom, which contentHeight takes
    // off to give 34.
    int y = from == 0 ? 0 : m_tops[from];
    for (int i = from; i < n; ++i) {
        m_tops[i] = y;
        y += m_items[i].height + m_spacing;
    }
    m_tops[n] = y;
    m_firstMoved = n;
}

int VirtualColumn::top(int index) const
{
    updateTops();
    return m_y + m_tops.at(std::clamp(index, 0, count()));
}

int VirtualColumn::contentHeight() const
{
    updateTops();
    return count() == 0 ? 0 : m_tops.last() - m_spacing;
}

std::pair<int, int> VirtualColumn::itemsIn(int top, int bottom) const
{
    updateTops();
    const int n = count();
    // The first item ending below `top` (its bottom is the next top less the spacing), then every
    // item starting above `bottom`.
    const auto first = std::upper_bound(m_tops.cbegin() + 1, m_tops.cend(), top + m_spacing);
    // With tops 0, 14 and end 38, itemsIn(12, 20) finds 38 as the first later top above 16, so
    // from is 1, and no item top at or past 20, so to is 2: item 1 alone, since item 0 ends at 10.
    const int from = std::min(n, int(first - (m_tops.cbegin() + 1)));
    const auto last = std::lower_bound(m_tops.cbegin(), m_tops.cbegin() + n, bottom);
    const int to = std::max(from, int(last - m_tops.cbegin()));
    return {from, to};
}

void VirtualColumn::setBand(int top, int height)
{
    m_bandAtEnd = false;
    m_bandTop = top - m_y;
    m_bandHeight = std::max(0, height);
    setAnchorFromBand();
}

void VirtualColumn::setBandAtEnd(int height)
{
    m_bandHeight = std::max(0, height);
    m_bandAtEnd = true;
    m_bandTop = std::max(0, contentHeight() - m_bandHeight);
    setAnchorFromBand();
}

void VirtualColumn::setAnchorFromBand()
{
    if (count() == 0) {
        m_anchor = -1;
        return;
    }
    // The anchor is the item under the band's top line, or the last item when the band lies below
    // them all.
    m_anchor = std::min(count() - 1, itemsIn(m_bandTop, m_bandTop + 1).first);
    updateTops();
    m_anchorTop = m_tops[m_anchor];
}

void VirtualColumn::followAnchor()
{
    if (m_anchor < 0 || m_anchor >= count())
        return;
    updateTops();
    // The band follows its anchor, which the owner keeps still on screen.
    const int moved = m_tops[m_anchor] - m_anchorTop;
    m_anchorTop = m_tops[m_anchor];
    // A band at the end stays at the end: the owner keeps its view at the bottom itself.
    if (!m_bandAtEnd) {
        m_bandTop += moved;
        // Example: an item above the anchor measured 30 taller than its estimate moves the
        // anchor's top by 30, so the band moves by 30 and takeShift reports 30 more.
        m_pendingShift += moved;
    }
}

int VirtualColumn::margin() const
{
    // Half the band, never under 100: a 600 band gets 300 above and below.
    return std::max(m_bandHeight, 200) / 2;
}

int VirtualColumn::layoutMargin() const
{
    // Built ahead in idle time, the margin is no longer layout()'s to build: a step of the view
    // builds at most what it shows.
    return m_ahead > 0 ? 0 : margin();
}

// With a 600 band and no ahead distance this is max(1800, 600), 1800; with 2000 ahead it is
// max(1800, 300 + 2000 + 300), 2600, half a band past the 2300 built ahead.
int VirtualColumn::releaseDistance() const
{
    // Beyond what is built ahead, with room so a row built at its edge is not released at once.
    return std::max(3 * std::max(m_bandHeight, 200), margin() + m_ahead + std::max(m_bandHeight, 200) / 2);
}

int VirtualColumn::effectiveBandTop() const
{
    return m_bandAtEnd ? std::max(0, contentHeight() - m_bandHeight) : m_bandTop;
}

std::pair<int, int> VirtualColumn::aheadRange() const
{
    const int top = effectiveBandTop();
    return itemsIn(top - margin() - m_ahead, top + m_bandHeight + margin() + m_ahead);
}

void VirtualColumn::setAheadDistance(int pixels)
{
    m_ahead = std::max(0, pixels);
}

bool VirtualColumn::hasAheadWork() const
{
    if (m_ahead <= 0 || m_width <= 0 || m_frozen || count() == 0)
        return false;
    const auto [from, to] = aheadRange();
    for (int i = from; i < to; ++i) {
        if (!m_items[i].row)
            return true;
    }
    return false;
}

bool VirtualColumn::buildAhead(qint64 budgetNs)
{
    if (!hasAheadWork())
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto [from, to] = aheadRange();
    const auto [bandFrom, bandTo] = itemsIn(effectiveBandTop(), effectiveBandTop() + m_bandHeight);
    // Outwards from the band: the next item below, then the next above, and so on.
    int below = std::clamp(bandTo, from, to);
    int above = std::clamp(bandFrom, from, to) - 1;
    bool changed = false;
    bool built = false;
    // The loop ends once both sides leave the ahead range; the budget is checked only after
    // something was built, so one row is built even with a budget of 0.
    while ((below < to || above >= from) && (!built || clock.nsecsElapsed() < budgetNs)) {
        for (const bool down : {true, false}) {
            const int i = down ? below++ : above--;
            if (i < from || i >= to || m_items[i].row)
                continue;
            build(i);
            changed = measure(i) || changed;
            built = true;
        }
    }
    return changed;
}

void VirtualColumn::build(int index)
{
    Item& item = m_items[index];
    if (item.row)
        return;
    QWidget* row = m_client->buildRow(index);
    if (row->parentWidget() != m_host)
        row->setParent(m_host);
    // The filter catches the row's layout requests, and dirty makes the next layout measure it;
    // rows map to keys because indexes move.
    row->installEventFilter(this);
    item.row = row;
    item.dirty = true;
    m_rowKeys.insert(row, item.key);
    updateTops();
    row->setGeometry(m_x, m_y + m_tops[index], m_width, std::max(0, item.height));
    row->show();
}

void VirtualColumn::release(int index)
{
    Item& item = m_items[index];
    QWidget* row = std::exchange(item.row, nullptr);
    if (!row)
        return;
    item.dirty = false;
    // The client hears of the release while the row is still filtered and mapped; only then is the
    // row recycled or handed to the deleter.
    m_client->releasingRow(index, row);
    row->removeEventFilter(this);
    m_rowKeys.remove(row);
    if (!m_client->recycleRow(index, row))
        m_deleter.retire(row);
}

QWidget* VirtualColumn::ensureRow(int index)
{
    // While frozen, only a row already built is returned; nothing new is built.
    if (index < 0 || index >= count() || m_frozen)
        return m_frozen && index >= 0 && index < count() ? m_items[index].row : nullptr;
    build(index);
    return m_items[index].row;
}

void VirtualColumn::releaseRows()
{
    for (int i = 0; i < count(); ++i) {
        if (m_items[i].row && !m_client->keepsRow(i))
            release(i);
    }
}

int VirtualColumn::indexOfRow(QWidget* row) const
{
    const auto it = m_rowKeys.constFind(row);
    return it == m_rowKeys.constEnd() ? -1 : indexOf(*it);
}

bool VirtualColumn::measure(int index)
{
    Item& item = m_items[index];
    item.dirty = false;
    // The width is recorded even when the height holds, so layout does not measure the row again
    // at this width.
    const int h = std::max(0, m_client->measureRow(item.row, m_width));
    item.measuredAt = m_width;
    if (h == item.height)
        return false;
    item.height = h;
    touched(index);
    return true;
}

bool VirtualColumn::needsLayout() const
{
    // setPlacement marks every built row dirty on a width change, so dirty rows and unbuilt items
    // in the band and its layout margin cover what layout would do.
    if (m_width <= 0 || m_frozen)
        return false;
    for (auto it = m_rowKeys.constBegin(); it != m_rowKeys.constEnd(); ++it) {
        if (m_items[indexOf(*it)].dirty)
            return true;
    }
    const int bandTop = effectiveBandTop();
    const auto [from, to] = itemsIn(bandTop - layoutMargin(), bandTop + m_bandHeight + layoutMargin());
    for (int i = from; i < to; ++i) {
        if (!m_items[i].row)
            return true;
    }
    return false;
}

bool VirtualColumn::layout()
{
    if (m_width <= 0 || count() == 0 || m_frozen)
        return false;
    bool changed = false;
    // Items inserted or removed above since: the band moves with its anchor before anything is built.
    if (m_anchor < 0 || m_anchor >= count())
        setAnchorFromBand();
    else
        followAnchor();
    // Each round builds what the band now covers and measures each built row that is dirty or was
    // measured at another width; with no height changed the layout has settled, otherwise the band
    // follows the anchor and the next round looks again, at most eight times.
    for (int round = 0; round < kMaxRounds; ++round) {
        if (m_bandAtEnd)
            m_bandTop = std::max(0, contentHeight() - m_bandHeight);
        bool roundChanged = false;
        const auto [from, to] =
            itemsIn(m_bandTop - layoutMargin(), m_bandTop + m_bandHeight + layoutMargin());
        // In order, top to bottom.
        for (int i = from; i < to; ++i)
            build(i);
        for (auto it = m_rowKeys.constBegin(); it != m_rowKeys.constEnd(); ++it) {
            const int i = indexOf(*it);
            if (m_items[i].dirty || m_items[i].measuredAt != m_width)
                roundChanged = measure(i) || roundChanged;
        }
        if (!roundChanged)
            break;
        changed = true;
        followAnchor();
    }
    followAnchor();
    if (m_bandAtEnd) {
        m_bandTop = std::max(0, contentHeight() - m_bandHeight);
        setAnchorFromBand();
    }

    // Far from the band, rows go (unless the client keeps them).
    const int keepFrom = m_bandTop - releaseDistance();
    const int keepTo = m_bandTop + m_bandHeight + releaseDistance();
    // Indexes are gathered first because release removes entries from m_rowKeys, which this loop
    // walks.
    QVector<int> far;
    for (auto it = m_rowKeys.constBegin(); it != m_rowKeys.constEnd(); ++it) {
        const int i = indexOf(*it);
        if ((m_tops[i + 1] - m_spacing <= keepFrom || m_tops[i] >= keepTo) && !m_client->keepsRow(i))
            far.append(i);
    }
    for (int i : std::as_const(far))
        release(i);

    for (auto it = m_rowKeys.constBegin(); it != m_rowKeys.constEnd(); ++it) {
        const int i = indexOf(*it);
        const QRect geometry(m_x, m_y + m_tops[i], m_width, m_items[i].height);
        if (it.key()->geometry() != geometry)
            it.key()->setGeometry(geometry);
    }
    return changed;
}

bool VirtualColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        const auto it = m_rowKeys.constFind(static_cast<QWidget*>(watched));
        if (it != m_rowKeys.constEnd()) {
            Item& item = m_items[indexOf(*it)];
            // Only a change of height counts: the row is marked dirty and rowResized emitted once,
            // until the next layout measures it and clears the flag.
            if (!item.dirty && m_width > 0 && m_client->measureRow(item.row, m_width) != item.height) {
                item.dirty = true;
                Q_EMIT rowResized();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
