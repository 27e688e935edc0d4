/*
 * Shows the path from a workspace's root to the selected node as a row of clickable folder
 * segments separated by chevrons, ending in the selected item's name as a bold label and an
 * unsaved-changes dot. segments derives the list from the WorkspaceStore, refresh rebuilds the row
 * only when that list changed, rebuild recreates the widgets and keeps keyboard focus on a
 * segment, and fitTexts elides names until the row fits the bar's width. Clicking a folder calls
 * the activatePreview callback and then select with that folder's node.
 */
#include "preview/BreadcrumbBar.h"

#include "components/EngineStatusBadge.h"
#include "components/FileNameElision.h"
#include "components/HoverButton.h"
#include "components/SymbolImage.h"
#include "platform/StandardPath.h"
#include "stores/WorkspaceStore.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// The narrowest folder text width fitTexts shrinks to; the selected item's name stops at twice
// this.
constexpr int minSegmentTextWidth = 28;

// The 5 × 5 unsaved-changes dot.
class DirtyDot final : public QWidget
{
public:
    explicit DirtyDot(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(5, 5);
        setToolTip(QStringLiteral("Unsaved changes"));
        setAccessibleName(QStringLiteral("Unsaved changes"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is resolved against this widget, so it follows the palette it is shown in.
        p.setBrush(AppPalette::primary().resolve(this));
        p.drawEllipse(QRectF(rect()));
    }
};

// A folder segment: its name in the secondary text level, a soft fill under the pointer.
class SegmentButton final : public HoverButton
{
public:
    explicit SegmentButton(QWidget* parent) : HoverButton(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm = fontMetrics();
        // Text width plus padding on both sides: a 40 px name gives a 48 px button, as tall as the
        // font plus 6.
        return {fm.horizontalAdvance(text()) + 2 * padding, fm.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill appears only under the pointer or while pressed.
        if (isHovered() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppPalette::accent().resolve(this));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        p.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
        // The text is centred inside the padding, matching the width sizeHint asked for.
        p.drawText(rect().adjusted(padding, 0, -padding, 0), Qt::AlignCenter, text());
        FocusRing::paintIfShown(p, QRectF(rect()), 4, this);
    }

private:
    static constexpr int padding = 4;
};

QString lastComponent(const QUrl& url)
{
    const QString path = StandardPath::ofUrl(url);
    const QString name = QFileInfo(path).fileName();
    // A path with no last name, such as "/", shows the whole path instead.
    return name.isEmpty() ? path : name;
}

QUrl appendComponent(const QUrl& url, const QString& piece)
{
    QString path = url.toLocalFile();
    // The slash is added only when missing, so a root of "/" gives "/a" rather than "//a".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path + piece);
}

} // namespace

QList<BreadcrumbBar::Segment> BreadcrumbBar::segments(const WorkspaceStore& store,
                                                      const WorkspaceNode& selection)
{
    const std::optional<Workspace> workspace = store.workspaceWithID(selection.workspaceID);
    // A selection whose workspace is unknown gets one segment, named after its own last component.
    if (!workspace)
        return {Segment{selection.url.toLocalFile(), lastComponent(selection.url), selection.url}};
    const Segment root{workspace->url.toLocalFile(), workspace->name, workspace->url};
    const QString rootPath = StandardPath::ofUrl(workspace->url);
    const QString path = StandardPath::ofUrl(selection.url);
    // A selection outside its workspace's root shows only the root.
    if (!StandardPath::isSameOrInside(path, rootPath))
        return {root};
    QList<Segment> list{root};
    QUrl running = workspace->url;
    // Splits what follows the root path, skipping empty pieces: root "/w" and path "/w/src/a.cpp"
    // leave "/src/a.cpp", giving segments w, src and a.cpp, each with the URL built up so far.
    const QStringList pieces = path.mid(rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        running = appendComponent(running, piece);
        list.append(Segment{running.toLocalFile(), piece, running});
    }
    return list;
}

BreadcrumbBar::BreadcrumbBar(const WorkspaceStore& store, std::function<void()> activatePreview,
                             std::function<void(const WorkspaceNode&)> select, QWidget* parent)
    : QWidget(parent), m_store(store), m_activatePreview(std::move(activatePreview)),
      m_select(std::move(select)), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("BreadcrumbBar"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    // The widgets are inserted before this stretch, so it stays last and keeps the row
    // left-aligned.
    m_row->addStretch(1);
    // The width is ignored as a size hint, so the parent sets it and fitTexts shrinks the texts to
    // meet it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void BreadcrumbBar::setSelection(const WorkspaceNode& selection)
{
    m_selection = selection;
    refresh();
}

void BreadcrumbBar::refresh()
{
    if (!m_selection)
        return;
    const QList<Segment> fresh = segments(m_store, *m_selection);
    // An unchanged list is skipped only once widgets exist, so the first refresh always builds the
    // row.
    if (fresh == m_segments && !m_rowWidgets.isEmpty())
        return;
    m_segments = fresh;
    rebuild();
}

void BreadcrumbBar::setShowsDirtyIndicator(bool shows)
{
    m_showsDirty = shows;
    // Before the first rebuild there is no dot; the flag is applied when rebuild creates one.
    if (m_dot)
        m_dot->setVisible(shows);
}

void BreadcrumbBar::rebuild()
{
    // A segment chosen from the keyboard is replaced with the rest of the row: the bar holds the
    // keyboard meanwhile and gives it to the segment now at that place, or the nearest one before it.
    const QWidget* focused = QApplication::focusWidget();
    // The focused widget's index among the segments, or -1 when focus is elsewhere.
    const qsizetype focusedAt = focused ? m_segmentWidgets.indexOf(const_cast<QWidget*>(focused)) : -1;
    // The bar takes focus before the focused segment is deleted, so focus is not dropped out of
    // the bar.
    if (focusedAt >= 0)
        setFocus(Qt::OtherFocusReason);
    // Deletes every widget of the row; the stretch is a layout item and remains.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    m_segmentWidgets.clear();
    m_fullNames.clear();
    m_dot = nullptr;
    int index = 0;
    const QString workspaceID = m_selection ? m_selection->workspaceID : QString();
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const Segment& segment = m_segments.at(i);
        const bool last = i + 1 == m_segments.size();
        if (!last) {
            auto* button = new SegmentButton(this);
            button->setFont(UiFont::system(13));
            button->setText(segment.name);
            button->setToolTip(EngineStatusBadge::displayedToolTip(segment.url.toLocalFile()));
            button->setAccessibleName(segment.name);
            button->setCursor(Qt::PointingHandCursor);
            const QUrl url = segment.url;
            // workspaceID and url are captured by value, so the handler does not depend on
            // m_selection or m_segments later.
            connect(button, &QAbstractButton::clicked, this, [this, workspaceID, url] {
                if (m_activatePreview)
                    m_activatePreview();
                if (m_select)
                    m_select(WorkspaceNode{workspaceID, url});
            });
            // The running index keeps each widget before the stretch, in segment order.
            m_row->insertWidget(index++, button);
            m_rowWidgets.append(button);
            m_segmentWidgets.append(button);
            m_fullNames.append(segment.name);
            auto* chevron = new SymbolImage(
                QStringLiteral("chevron.right"), 11, QFont::Medium,
                [](const QWidget* w) {
                    return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w);
                },
                QSize(), this);
            m_row->insertWidget(index++, chevron);
            m_rowWidgets.append(chevron);
        } else {
            auto* label = new QLabel(this);
            label->setTextFormat(Qt::PlainText);
            label->setFont(UiFont::system(13, QFont::DemiBold));
            label->setText(segment.name);
            label->setToolTip(EngineStatusBadge::displayedToolTip(segment.url.toLocalFile()));
            label->setAccessibleName(segment.name);
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::primary);
            m_row->insertWidget(index++, label);
            m_rowWidgets.append(label);
            m_segmentWidgets.append(label);
            m_fullNames.append(segment.name);
            // The dot follows the item's name and takes its visibility from the stored flag.
            m_dot = new DirtyDot(this);
            m_dot->setVisible(m_showsDirty);
            m_row->insertWidget(index++, m_dot);
            m_rowWidgets.append(m_dot);
        }
    }
    // A widget put in a layout is shown only later, and the row measures only what is shown: show
    // them now, so that the names are fitted to the row they make.
    for (QWidget* widget : std::as_const(m_rowWidgets)) {
        // The dot is left out, because its visibility follows m_showsDirty.
        if (widget != m_dot)
            widget->show();
    }
    fitTexts();
    // Walks back from the old index, clamped to the new last, to the nearest button; the label
    // never takes focus. If segment 3 was focused and the new row has a button at 1 and the label
    // at 2, button 1 gets it.
    if (focusedAt >= 0 && hasFocus()) {
        for (qsizetype i = std::min(focusedAt, m_segmentWidgets.size() - 1); i >= 0; --i) {
            if (qobject_cast<QAbstractButton*>(m_segmentWidgets.at(i))) {
                m_segmentWidgets.at(i)->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void BreadcrumbBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTexts();
}

void BreadcrumbBar::fitTexts()
{
    if (m_segmentWidgets.isEmpty())
        return;
    const qsizetype last = m_segmentWidgets.size() - 1;
    // A negative cap restores the full name. The selected item's name is elided by
    // FileNameElision, which keeps the extension, and folder names are cut in the middle.
    const auto setText = [this, last](qsizetype i, int cap) {
        QWidget* w = m_segmentWidgets.at(i);
        // The item's own name keeps its extension: it says what the file is.
        const QString text = cap < 0 ? m_fullNames.at(i)
                             : i == last
                                 ? FileNameElision::elided(w->fontMetrics(), m_fullNames.at(i), cap)
                                 : w->fontMetrics().elidedText(m_fullNames.at(i), Qt::ElideMiddle, cap);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(text);
    };
    const auto rowWidth = [this] {
        // The layout is invalidated so its size hint counts the texts just set.
        m_row->invalidate();
        return m_row->sizeHint().width();
    };
    const auto naturalWidth = [this](qsizetype i) {
        return m_segmentWidgets.at(i)->fontMetrics().horizontalAdvance(m_fullNames.at(i));
    };
    // The full names come back first, so a bar that has widened shows them again.
    for (qsizetype i = 0; i <= last; ++i)
        setText(i, -1);
    // The folders give way first, all to one width; the item's own name only when they cannot.
    int cap = 0;
    // The common cap starts at the widest folder name; with no folders it stays 0 and that loop
    // never runs.
    for (qsizetype i = 0; i < last; ++i)
        cap = std::max(cap, naturalWidth(i));
    while (rowWidth() > width() && cap > minSegmentTextWidth) {
        // Each step takes 10% off every folder at once: 100 becomes 90, then 81, then 72, down to
        // 28.
        cap = std::max(minSegmentTextWidth, cap * 9 / 10);
        for (qsizetype i = 0; i < last; ++i)
            setText(i, cap);
    }
    int lastCap = naturalWidth(last);
    // The item's name shrinks only once the folders are at their floor, and stops at 56; a row
    // still too wide then stays so.
    while (rowWidth() > width() && lastCap > minSegmentTextWidth * 2) {
        lastCap = std::max(minSegmentTextWidth * 2, lastCap * 9 / 10);
        setText(last, lastCap);
    }
}
