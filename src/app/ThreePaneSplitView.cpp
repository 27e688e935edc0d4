/*
 * Lays out three panes in one splitter, with the sidebar, chat and preview as widgets 0, 1 and 2.
 * applyLayout turns the stored settings and the splitter width into pane sizes. The splitter's own
 * layout callback calls it, as does any change to a layout key. A divider drag sets the shared
 * resizing flag and restarts a settle timer on each move. When the timer fires, finishUserResize
 * writes the new widths back to the settings and lays out again. m_isPersisting keeps those writes
 * from re-triggering a sync, and m_last holds the settings last seen so that syncFromBindings can
 * tell what moved.
 */
#include "app/ThreePaneSplitView.h"

#include "app/RootSplitView.h"
#include "components/ViewFlag.h"
#include "platform/AppSettings.h"
#include "platform/DelayedJob.h"
#include "platform/StoredSettings.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// The keys whose change makes the view re-read the settings. A write to any other setting leaves
// the layout alone.
bool isLayoutKey(const QString& key)
{
    return key == SettingsKeys::layoutSidebarWidth || key == SettingsKeys::layoutPreviewWidth ||
           key == SettingsKeys::layoutPreviewWidthFraction ||
           key == SettingsKeys::layoutPreviewWidthUserSet || key == SettingsKeys::layoutSidebarCollapsed;
}

// The pane hosts give way freely: the width rules, not the panes' contents, decide their widths.
void prepareHost(QWidget* pane)
{
    QSizePolicy policy = pane->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    pane->setSizePolicy(policy);
}

} // namespace

ThreePaneSplitView::ThreePaneSplitView(AppSettings& settings, ViewFlag& isPaneResizing, QWidget* sidebar,
                                       QWidget* chat, QWidget* preview, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_isPaneResizing(isPaneResizing),
      m_split(new RootSplitView(this)), m_resizeIdle(new DelayedJob(PaneLayout::settleDelayMs, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_split);

    // The order of insertion fixes the indices that sidebarPane, chatPane and previewPane read
    // back.
    for (QWidget* pane : {sidebar, chat, preview}) {
        prepareHost(pane);
        m_split->addWidget(pane);
    }
    // Window resizes go to the chat pane alone; the sidebar and preview keep their widths until the
    // next layout is applied from the settings.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setStretchFactor(2, 0);

    const PaneLayout::Settings s = storedSettings();
    // Sets m_last, collapse state included, so the first sync compares against the layout the view
    // starts with.
    rememberSettings(s, true);
    m_split->setSidebarCollapsed(s.sidebarCollapsed);
    // Each divider position the user proposes passes through constrain before the splitter takes
    // it.
    m_split->setDividerConstraint([this](int index, int proposed) { return constrain(index, proposed); });
    QPointer<ThreePaneSplitView> self(this);
    // The callback checks that the view still exists before laying out.
    m_split->setOnLayout([self] {
        if (self)
            self->applyLayout();
    });
    connect(m_split, &QSplitter::splitterMoved, this, [this](int, int index) { onSplitterMoved(index); });
    // While persistResize writes, its own value changes arrive here and are ignored. Otherwise
    // every stored drag would trigger a second sync.
    connect(&m_settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (!m_isPersisting && isLayoutKey(key))
            syncFromBindings();
    });
}

ThreePaneSplitView::~ThreePaneSplitView()
{
    // A settle still pending would otherwise try to persist from a view being destroyed.
    m_resizeIdle->cancel();
}

QWidget* ThreePaneSplitView::sidebarPane() const
{
    return m_split->widget(0);
}

QWidget* ThreePaneSplitView::chatPane() const
{
    return m_split->widget(1);
}

QWidget* ThreePaneSplitView::previewPane() const
{
    return m_split->widget(2);
}

int ThreePaneSplitView::settleDelayMs() const
{
    return m_resizeIdle->delayMs();
}

void ThreePaneSplitView::setSettleTimers(ManualTimers* timers)
{
    m_resizeIdle->setTimers(timers);
}

PaneLayout::Settings ThreePaneSplitView::storedSettings() const
{
    PaneLayout::Settings s;
    s.sidebarWidth = m_settings.value(StoredSettings::sidebarWidth);
    s.previewWidth = m_settings.value(StoredSettings::previewWidth);
    s.previewWidthFraction = m_settings.value(StoredSettings::previewWidthFraction);
    s.previewWidthUserSet = m_settings.value(StoredSettings::previewWidthUserSet);
    s.sidebarCollapsed = m_settings.value(StoredSettings::sidebarCollapsed);
    return s;
}

double ThreePaneSplitView::scale() const
{
    // Prefers the window's own pixel ratio, then the primary screen's, then a fixed fallback when
    // neither exists.
    if (const QWindow* w = window()->windowHandle())
        return w->devicePixelRatio();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

void ThreePaneSplitView::rememberSettings(const PaneLayout::Settings& s, bool includeCollapsed)
{
    // When includeCollapsed is false, the previous collapse state survives, so a later sync can
    // still see a collapse as a change.
    const bool collapsed = m_last.sidebarCollapsed;
    m_last = s;
    if (!includeCollapsed)
        m_last.sidebarCollapsed = collapsed;
}

void ThreePaneSplitView::syncFromBindings()
{
    PaneLayout::Settings s = storedSettings();
    // The stored state has just switched to collapsed. The sidebar's current width is stored
    // first, because only a change to the collapse state is expected here.
    if (!m_last.sidebarCollapsed && s.sidebarCollapsed) {
        // Keep the width the sidebar had, so that expanding it again restores it.
        persistResize(true, false, false);
        s = storedSettings();
    }
    // Small drifts in width or fraction within the thresholds count as unchanged. A flag or
    // collapse change always counts.
    const bool changed = std::abs(m_last.sidebarWidth - s.sidebarWidth) > PaneLayout::widthChangeThreshold ||
                         std::abs(m_last.previewWidth - s.previewWidth) > PaneLayout::widthChangeThreshold ||
                         std::abs(m_last.previewWidthFraction - s.previewWidthFraction) >
                             PaneLayout::fractionChangeThreshold ||
                         m_last.previewWidthUserSet != s.previewWidthUserSet ||
                         m_last.sidebarCollapsed != s.sidebarCollapsed;
    m_split->setSidebarCollapsed(s.sidebarCollapsed);
    m_split->update();
    if (changed)
        m_needsLayoutApplication = true;
    rememberSettings(s, true);
    applyLayout();
}

void ThreePaneSplitView::applyLayout()
{
    const double total = m_split->width();
    // Skips the work when nothing asks for it and the width has moved by no more than the
    // threshold.
    if (!m_needsLayoutApplication &&
        std::abs(m_lastAppliedTotalWidth - total) <= PaneLayout::widthChangeThreshold)
        return;
    // Skips while a layout is being applied (re-entry), during a user drag, before the splitter
    // has a width, or without exactly three panes.
    if (m_isApplyingLayout || m_isUserResizing || total <= 0 || m_split->count() != 3)
        return;
    const PaneLayout::Settings s = storedSettings();
    const PaneLayout::Widths w = PaneLayout::paneWidths(total, s, scale());
    m_isApplyingLayout = true;
    m_split->setSidebarCollapsed(s.sidebarCollapsed);
    // Widget geometry is whole logical pixels: the dividers go to the rounded positions and the
    // preview takes the rest, as the second divider's position decides.
    const int sidebar = int(std::lround(w.sidebar));
    const int chat = int(std::lround(w.chat));
    const int room = int(PaneLayout::room(total));
    // Example: sidebar 200.4 and chat 500.6 round to 200 and 501. With a room of 1000 the preview
    // gets 299, and it never drops below 0.
    m_split->setSizes({sidebar, chat, std::max(room - sidebar - chat, 0)});
    m_split->update();
    m_isApplyingLayout = false;
    m_needsLayoutApplication = false;
    // Records the width actually reached, not the one read at the start, so the next call compares
    // against the real outcome.
    m_lastAppliedTotalWidth = m_split->width();
}

int ThreePaneSplitView::constrain(int dividerIndex, int proposed) const
{
    const double total = m_split->width();
    const PaneLayout::Settings s = storedSettings();
    // Uses the sidebar's live size during a drag. The stored width serves only when the splitter
    // lacks three panes.
    const double sidebar = m_split->count() == 3 ? m_split->sizes().value(0) : s.sidebarWidth;
    return int(std::lround(PaneLayout::constrainDivider(dividerIndex, proposed, total, s, sidebar)));
}

void ThreePaneSplitView::onSplitterMoved(int index)
{
    // The splitter reports moves only for handle drags, never for its own or the window's resizes.
    if (m_isApplyingLayout)
        return;
    m_activeResizeIsUserDriven = true;
    // QSplitter numbers handles from 1, each by the widget to its right. Handle 1 (sidebar|chat)
    // becomes divider 0 and handle 2 (chat|preview) becomes divider 1.
    m_activeDividerIndex = index - 1;
    beginUserResize();
    // Each move restarts the settle delay, so the settings are written only after the drag has
    // gone quiet.
    scheduleResizeIdle();
}

void ThreePaneSplitView::beginUserResize()
{
    // Cancels a settle already scheduled, so that it cannot end this drag early.
    m_resizeIdle->cancel();
    if (!m_isUserResizing) {
        m_isUserResizing = true;
        // The shared flag is raised only on the first move of a drag.
        m_isPaneResizing.setValue(true);
    }
}

void ThreePaneSplitView::scheduleResizeIdle()
{
    // The divider index is copied now, because finishUserResize resets the member.
    const std::optional<int> index = m_activeDividerIndex;
    QPointer<ThreePaneSplitView> self(this);
    m_resizeIdle->schedule([self, index] {
        if (self)
            self->finishUserResize(index);
    });
}

void ThreePaneSplitView::finishUserResize(std::optional<int> dividerIndex)
{
    const bool draggedPreview = dividerIndex == 1;
    // The sidebar width is stored only while the sidebar is expanded. The preview width, fraction
    // and user-set mark are stored only after a drag of the preview divider.
    persistResize(!storedSettings().sidebarCollapsed, draggedPreview, draggedPreview);
    m_isUserResizing = false;
    m_activeDividerIndex.reset();
    m_activeResizeIsUserDriven = false;
    m_isPaneResizing.setValue(false);
    // Forces a layout from the freshly stored settings, even when the width has not changed.
    m_needsLayoutApplication = true;
    applyLayout();
}

void ThreePaneSplitView::persistResize(bool sidebar, bool preview, bool userSet)
{
    if (m_split->count() != 3)
        return;
    // The flag is held across every write below so that the valueChanged handler ignores them.
    m_isPersisting = true;
    const QList<int> sizes = m_split->sizes();
    const double total = m_split->width();
    PaneLayout::Settings s = storedSettings();
    if (sidebar) {
        const double w = PaneLayout::storedSidebarWidth(sizes.at(0), scale());
        // A change within the threshold writes nothing, so tiny movements leave the stored width
        // alone.
        if (std::abs(w - s.sidebarWidth) > PaneLayout::widthChangeThreshold)
            m_settings.setValue(StoredSettings::sidebarWidth, w);
    }
    if (preview) {
        const double p = PaneLayout::storedPreviewWidth(sizes.at(2), scale());
        if (std::abs(p - s.previewWidth) > PaneLayout::widthChangeThreshold)
            m_settings.setValue(StoredSettings::previewWidth, p);
        // Re-reads the settings so that the fraction is computed against the preview width just
        // written.
        s = storedSettings();
        const double fraction = PaneLayout::previewFraction(total, p, s, scale());
        if (std::abs(fraction - s.previewWidthFraction) > PaneLayout::fractionChangeThreshold)
            m_settings.setValue(StoredSettings::previewWidthFraction, fraction);
        if (userSet && !s.previewWidthUserSet)
            m_settings.setValue(StoredSettings::previewWidthUserSet, true);
    }
    // includeCollapsed is false: m_last keeps its previous collapse state, so syncFromBindings
    // still detects a pending collapse.
    rememberSettings(storedSettings(), false);
    m_isPersisting = false;
}
