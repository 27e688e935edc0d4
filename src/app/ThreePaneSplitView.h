#pragma once

#include "app/PaneLayout.h"

#include <QWidget>

#include <optional>

class AppSettings;
class DelayedJob;
class ManualTimers;
class RootSplitView;
class ViewFlag;

// The main window's three panes (sidebar, chat, preview) side by side. Pane widths follow the stored
// layout settings ("layout.sidebarWidth", "layout.previewWidthFraction" and the rest): the layout is
// re-applied whenever the width or a setting changes. Only a user's divider drag writes settings, and
// only once the drag has been quiet for a moment; window resizes never store anything.
//
// While a drag runs, `isPaneResizing` is true so that panes can skip expensive measuring.
class ThreePaneSplitView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThreePaneSplitView)

public:
    // Takes ownership of the three panes. `isPaneResizing` belongs to the caller.
    ThreePaneSplitView(AppSettings& settings, ViewFlag& isPaneResizing, QWidget* sidebar, QWidget* chat,
                       QWidget* preview, QWidget* parent = nullptr);
    ~ThreePaneSplitView() override;

    RootSplitView* splitView() const { return m_split; }
    QWidget* sidebarPane() const;
    QWidget* chatPane() const;
    QWidget* previewPane() const;

    // The stored layout settings as they stand, with their defaults.
    PaneLayout::Settings storedSettings() const;

    // The settle delay after the last drag event. Tests lengthen it so that a loaded machine cannot
    // split one drag into two.
    int settleDelayMs() const;
    void setSettleTimers(ManualTimers* timers); // later settles wait for `timers`

    // Re-reads the stored settings and re-applies the layout when one of them moved.
    void syncFromBindings();

private:
    double scale() const;
    void applyLayout();
    void onSplitterMoved(int index);
    void beginUserResize();
    void scheduleResizeIdle();
    void finishUserResize(std::optional<int> dividerIndex);
    void persistResize(bool sidebar, bool preview, bool userSet);
    void rememberSettings(const PaneLayout::Settings& s, bool includeCollapsed);
    int constrain(int dividerIndex, int proposed) const;

    AppSettings& m_settings;
    ViewFlag& m_isPaneResizing;
    RootSplitView* m_split;
    DelayedJob* m_resizeIdle;

    bool m_needsLayoutApplication = true;
    bool m_isApplyingLayout = false;
    bool m_isUserResizing = false;
    bool m_isPersisting = false;
    std::optional<int> m_activeDividerIndex;
    bool m_activeResizeIsUserDriven = false;
    double m_lastAppliedTotalWidth = 0;
    PaneLayout::Settings m_last;
};
