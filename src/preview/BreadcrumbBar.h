#pragma once

#include "stores/WorkspaceNode.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class WorkspaceStore;

// Where the shown item lies inside its workspace, from the workspace folder down to the item. Every
// segment but the last selects its folder (through the pane's guard, like any selection); the last is
// the item itself and carries the unsaved-changes dot.
class BreadcrumbBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BreadcrumbBar)

public:
    struct Segment
    {
        QString id;
        QString name;
        QUrl url;

        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // A path lies inside a workspace only when it is the workspace folder itself or lies below it
    // ("/a/foobar" is not inside "/a/foo"); anything else is shown as the workspace alone.
    static QList<Segment> segments(const WorkspaceStore& store, const WorkspaceNode& selection);

    // `select` writes a new selection; `activatePreview` runs before it.
    BreadcrumbBar(const WorkspaceStore& store, std::function<void()> activatePreview,
                  std::function<void(const WorkspaceNode&)> select, QWidget* parent = nullptr);

    void setSelection(const WorkspaceNode& selection);
    void setShowsDirtyIndicator(bool shows);
    // The widgets of the row, in order: buttons (QAbstractButton) for the folders, then the current item.
    QList<QWidget*> segmentWidgets() const { return m_segmentWidgets; }
    QWidget* dirtyDot() const { return m_dot; }

    // Recomputes the segments (the workspace may have moved or gone). A segment that had the keyboard
    // leaves it on the bar's nearest segment, or on the bar itself when no segment is left to take it.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Shortens the names, each in the middle and all to one width, until the row fits.
    void fitTexts();

    const WorkspaceStore& m_store;
    std::function<void()> m_activatePreview;
    std::function<void(const WorkspaceNode&)> m_select;
    std::optional<WorkspaceNode> m_selection;
    QList<Segment> m_segments;
    QList<QWidget*> m_segmentWidgets;
    QList<QWidget*> m_rowWidgets;
    QStringList m_fullNames;
    QWidget* m_dot = nullptr;
    bool m_showsDirty = false;
    QHBoxLayout* m_row;
};
