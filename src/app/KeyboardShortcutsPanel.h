#pragma once

#include "components/KavriShortcutSpec.h"
#include "components/OverlayPanel.h"

#include <QHash>
#include <QList>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// Lists every shortcut of the catalogue in one section per category, with a search field that narrows
// the list as the user types. The panel only displays shortcuts; it performs none. Its close button
// and Escape ask to close it (`closeRequested`); showing and removing it is the owner's business.
class KeyboardShortcutsPanel : public OverlayPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardShortcutsPanel)

public:
    static constexpr int panelWidth = 640;
    static constexpr int panelHeight = 560;

    struct Section
    {
        KavriShortcutCategory category;
        QList<KavriShortcutSpec> shortcuts;
    };

    explicit KeyboardShortcutsPanel(const QString& query = QString(), QWidget* parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool isSearchFocused() const;
    QLineEdit* searchField() const { return m_search; }

    // The shortcuts whose title, category title or joined key caps contain the trimmed query (case
    // folded), in catalogue order; all of them for a blank query.
    static QList<KavriShortcutSpec> filtered(const QString& query);
    // One section per category in declaration order, leaving out empty ones.
    static QList<Section> sections(const QList<KavriShortcutSpec>& shortcuts);
    // What is shown now.
    QList<Section> visibleSections() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();

    QString m_query;
    QLineEdit* m_search = nullptr;
    QWidget* m_searchBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHash<KavriShortcutCategory, QWidget*> m_sectionWidgets;
    QHash<QString, QWidget*> m_rowWidgets;
    QList<Section> m_visible;
};
