/*
 * Builds an overlay panel that lists every catalogue shortcut grouped by category, with a search
 * field that hides the rows and sections not matching the query. The constructor creates one row
 * widget per shortcut and one section widget per category once, indexed by id and by category.
 * applyFilter() never rebuilds them; it only toggles their visibility from the sections the static
 * filtered() and sections() helpers compute, which m_visible also keeps for visibleSections().
 * Typing flows through textChanged into setQuery, which stores the query and reapplies the filter.
 * The close button, search box, section titles and rows paint themselves at fixed point sizes.
 */
#include "app/KeyboardShortcutsPanel.h"

#include "components/SymbolImage.h"
#include "components/ThinScroller.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Used by the painters below and handed to each SymbolImage, so all these glyphs take the same
// foreground level.
QColor secondary(const QWidget* w)
{
    return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w);
}

// The panel's close button: the "xmark" symbol in a 28 × 28 square that takes clicks everywhere.
class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        IconRegistry::paint(p, QRectF(rect()), QStringLiteral("xmark"), 12, QFont::DemiBold, secondary(this));
    }
    // Clicks count inside the rounded square with 6-point corners, so only the far corner pixels
    // fall outside the button.
    bool hitButton(const QPoint& pos) const override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        return path.contains(pos);
    }
};

// The search row's box: the input fill with an outline that turns to the primary colour while the
// field has the focus.
class SearchBox final : public QWidget
{
public:
    SearchBox(QLineEdit* field, QWidget* parent) : QWidget(parent), m_field(field)
    {
        setFixedHeight(34);
        // No system background: paintEvent fills the rounded shape itself, and the corners outside
        // it show the panel behind.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, AppPalette::input().resolve(this));
        // Clipping to the path cuts away the outer half of the 1-point stroke, so the outline sits
        // entirely inside the filled shape.
        p.setClipPath(path);
        // The box repaints on focus changes only because the panel's eventFilter calls update();
        // the field's own focus change would not repaint this parent.
        const QColor stroke = m_field->hasFocus() ? AppPalette::primary().resolve(this, 0.75)
                                                  : AppPalette::border().resolve(this);
        p.setPen(QPen(stroke, 1.0));
        p.drawPath(path);
    }

private:
    QLineEdit* m_field;
};

// A category title: 12-point semibold, upper case, tracked 0.4 points, in the secondary colour.
class SectionTitle final : public QWidget
{
public:
    // The text is upper-cased once here, so painting and the size hint measure the same string.
    SectionTitle(const QString& text, QWidget* parent) : QWidget(parent), m_text(text.toUpper())
    {
        QFont f = UiFont::system(12, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        m_font = f;
        // The height is the font's line height rounded up, e.g. 15.6 becomes 16.
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())));
    }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))), height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(secondary(this));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// One shortcut: its title on the left, its key caps on the right, 34 points high.
class ShortcutRow final : public QWidget
{
public:
    ShortcutRow(const KavriShortcutSpec& shortcut, QWidget* parent) : QWidget(parent), m_shortcut(shortcut)
    {
        setFixedHeight(34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static QFont titleFont() { return UiFont::system(14); }
    static QFont capFont() { return UiFont::monospaced(12, QFont::Medium); }
    // Labels longer than one character get 4 points of padding on each side, and every cap is at
    // least 24 wide: a label measuring 30 gives max(24, 38) = 38, while a single letter measuring
    // 8 stays at 24.
    static qreal capWidth(const QString& label)
    {
        const qreal text = QFontMetricsF(capFont()).horizontalAdvance(label);
        const qreal padding = label.size() > 1 ? 4 : 0;
        return std::max<qreal>(24, text + 2 * padding);
    }
    qreal capsWidth() const
    {
        qreal w = 0;
        for (const QString& cap : m_shortcut.keyCaps)
            w += capWidth(cap);
        // Caps sit 5 points apart: caps of 24, 24 and 38 take 86 plus two gaps, 96 in all; with no
        // caps the max keeps the gap count at 0 rather than -1.
        return w + 5 * std::max<qsizetype>(0, m_shortcut.keyCaps.size() - 1);
    }
    QSize sizeHint() const override
    {
        // Title width plus two 16-point gaps plus the caps, the same sum paintEvent subtracts, so
        // a row at its hint shows the whole title.
        return QSize(int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(m_shortcut.title) + 16 + 16 +
                                   capsWidth())),
                     34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal caps = capsWidth();
        // The title gets what is left after the caps and 32 points of gap, clamped at 0 so a
        // narrow row never gives the text rect a negative width.
        const qreal titleRoom = std::max<qreal>(0, width() - caps - 16 - 16);
        p.setFont(titleFont());
        p.setPen(AppPalette::foreground().resolve(this));
        const QString title =
            QFontMetricsF(titleFont()).elidedText(m_shortcut.title, Qt::ElideRight, titleRoom);
        p.drawText(QRectF(0, 0, titleRoom, height()), Qt::AlignLeft | Qt::AlignVCenter, title);

        // Caps are right-aligned: drawing starts at the width minus their total width, and each
        // step advances by the cap's width plus the 5-point gap, so the last cap ends flush with
        // the right edge.
        qreal x = width() - caps;
        // In the 34-high row the 24-high caps start at top 5, centred.
        const qreal top = (height() - 24) / 2.0;
        p.setFont(capFont());
        for (const QString& cap : m_shortcut.keyCaps) {
            const QRectF r(x, top, capWidth(cap), 24);
            QPainterPath path;
            path.addRoundedRect(r, 5, 5);
            p.fillPath(path, AppPalette::card().resolve(this));
            p.save();
            // The same inside-only stroke as the search box; save and restore drop the clip before
            // the label is drawn.
            p.setClipPath(path);
            p.setPen(QPen(AppPalette::border().resolve(this), 1.0));
            p.drawPath(path);
            p.restore();
            p.setPen(secondary(this));
            p.drawText(r, Qt::AlignCenter, cap);
            x += r.width() + 5;
        }
    }

private:
    // The spec is kept by value, so the row paints from its own copy.
    KavriShortcutSpec m_shortcut;
};

} // namespace

KeyboardShortcutsPanel::KeyboardShortcutsPanel(const QString& query, QWidget* parent)
    : OverlayPanel(nullptr, parent), m_query(query)
{
    auto* content = new QWidget;
    // The content and, below, the panel both get a fixed panelWidth × panelHeight, so a long list
    // scrolls inside instead of growing the panel.
    content->setFixedSize(panelWidth, panelHeight);
    content->setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 18);
    header->setSpacing(10);
    header->addWidget(new SymbolImage(QStringLiteral("command"), 18, QFont::DemiBold, secondary));
    auto* title = new QLabel(QStringLiteral("Keyboard Shortcuts"));
    title->setFont(UiFont::system(20, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* closeButton = new CloseButton(content);
    connect(closeButton, &QAbstractButton::clicked, this, &KeyboardShortcutsPanel::closeRequested);
    header->addWidget(closeButton);
    column->addLayout(header);

    // Search row.
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search shortcuts..."));
    // Qt does not tell a screen reader the placeholder: the field would have no name.
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setFont(UiFont::system(13));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        QPalette pal = m_search->palette();
        // A transparent base lets the SearchBox fill and outline show through the frameless field.
        pal.setColor(QPalette::Base, Qt::transparent);
        m_search->setPalette(pal);
    }
    // The panel watches the field's focus changes so the box outline can be repainted; see
    // eventFilter.
    m_search->installEventFilter(this);
    m_searchBox = new SearchBox(m_search, content);
    auto* searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(new SymbolImage(QStringLiteral("magnifyingglass"), 13, QFont::Medium, secondary));
    searchRow->addWidget(m_search, 1);
    auto* searchOuter = new QVBoxLayout;
    searchOuter->setContentsMargins(24, 0, 24, 18);
    searchOuter->addWidget(m_searchBox);
    column->addLayout(searchOuter);

    // Sections.
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A stop of the Tab key (its arrows scroll the list): it says what it holds.
    m_scroll->setAccessibleName(QStringLiteral("Shortcuts"));
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* sectionsLayout = new QVBoxLayout(list);
    sectionsLayout->setContentsMargins(24, 0, 24, 24);
    sectionsLayout->setSpacing(20);
    for (KavriShortcutCategory category : KavriShortcutCategories::allCases()) {
        auto* section = new QWidget;
        // Sections are named after their category's raw value and rows after their shortcut id, so
        // either can be found by object name.
        section->setObjectName(QStringLiteral("shortcut-section:") +
                               KavriShortcutCategories::rawValue(category));
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(10);
        sectionLayout->addWidget(new SectionTitle(KavriShortcutCategories::displayTitle(category), section));
        auto* rows = new QVBoxLayout;
        rows->setSpacing(0);
        // Each section scans the whole catalogue, so every shortcut lands only in the section of
        // its own category, in catalogue order.
        for (const KavriShortcutSpec& shortcut : KavriShortcutSpec::all()) {
            if (shortcut.category != category)
                continue;
            auto* row = new ShortcutRow(shortcut, section);
            row->setObjectName(QStringLiteral("shortcut-row:") + shortcut.id);
            rows->addWidget(row);
            m_rowWidgets.insert(shortcut.id, row);
        }
        sectionLayout->addLayout(rows);
        sectionsLayout->addWidget(section);
        m_sectionWidgets.insert(category, section);
    }
    // The trailing stretch keeps the sections packed at the top when filtering hides most of them.
    sectionsLayout->addStretch(1);
    m_scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on; the panel's fill shows through
    ThinScroller::overlay(m_scroll, Qt::Vertical);
    column->addWidget(m_scroll, 1);

    setContent(content);
    setFixedSize(panelWidth, panelHeight);
    // Focus given to the panel passes on to the search field.
    setFocusProxy(m_search);

    // Escape closes the panel wherever the focus sits inside it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WidgetWithChildrenShortcut lets Escape fire while the field or the list has focus, but not
    // from the rest of the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &KeyboardShortcutsPanel::closeRequested);

    // The text is set before textChanged is connected, so the initial query does not go through
    // setQuery; the filter runs once directly instead.
    m_search->setText(m_query);
    connect(m_search, &QLineEdit::textChanged, this, &KeyboardShortcutsPanel::setQuery);
    applyFilter();
}

void KeyboardShortcutsPanel::setQuery(const QString& query)
{
    // setText emits textChanged, which re-enters setQuery with the same text and finishes storing
    // and filtering before this call continues.
    if (m_search->text() != query)
        m_search->setText(query); // comes back through textChanged
    // After that re-entrant call the query already matches, so the outer call returns here; when
    // nothing is visible, the filter is run once more.
    if (m_query == query && !m_visible.isEmpty())
        return;
    m_query = query;
    applyFilter();
}

bool KeyboardShortcutsPanel::isSearchFocused() const
{
    return m_search->hasFocus();
}

QList<KavriShortcutSpec> KeyboardShortcutsPanel::filtered(const QString& query)
{
    // Surrounding spaces are ignored, and an empty or all-space query gives the whole catalogue.
    // Otherwise a shortcut matches when the query is a case-insensitive substring of its title, of
    // its category's display title, or of its key caps joined with nothing between them, so a
    // query can span adjacent caps.
    const QString q = query.trimmed();
    if (q.isEmpty())
        return KavriShortcutSpec::all();
    QList<KavriShortcutSpec> result;
    for (const KavriShortcutSpec& shortcut : KavriShortcutSpec::all()) {
        if (shortcut.title.contains(q, Qt::CaseInsensitive) ||
            KavriShortcutCategories::displayTitle(shortcut.category).contains(q, Qt::CaseInsensitive) ||
            shortcut.keyCaps.join(QString()).contains(q, Qt::CaseInsensitive)) {
            result.append(shortcut);
        }
    }
    return result;
}

QList<KeyboardShortcutsPanel::Section>
KeyboardShortcutsPanel::sections(const QList<KavriShortcutSpec>& shortcuts)
{
    QList<Section> result;
    // Sections follow the order of allCases, not the order of the input list, and a category with
    // no matching shortcut gets no section.
    for (KavriShortcutCategory category : KavriShortcutCategories::allCases()) {
        Section section{category, {}};
        for (const KavriShortcutSpec& shortcut : shortcuts) {
            if (shortcut.category == category)
                section.shortcuts.append(shortcut);
        }
        if (!section.shortcuts.isEmpty())
            result.append(section);
    }
    return result;
}

QList<KeyboardShortcutsPanel::Section> KeyboardShortcutsPanel::visibleSections() const
{
    return m_visible;
}

void KeyboardShortcutsPanel::applyFilter()
{
    // m_visible is what visibleSections returns; the widgets below are only shown or hidden to
    // match it, looked up through sets of the shown ids and categories.
    m_visible = sections(filtered(m_query));
    QSet<QString> shownIds;
    QSet<KavriShortcutCategory> shownCategories;
    for (const Section& section : std::as_const(m_visible)) {
        shownCategories.insert(section.category);
        for (const KavriShortcutSpec& s : section.shortcuts)
            shownIds.insert(s.id);
    }
    for (auto it = m_rowWidgets.cbegin(); it != m_rowWidgets.cend(); ++it)
        it.value()->setVisible(shownIds.contains(it.key()));
    for (auto it = m_sectionWidgets.cbegin(); it != m_sectionWidgets.cend(); ++it)
        it.value()->setVisible(shownCategories.contains(it.key()));
}

void KeyboardShortcutsPanel::showEvent(QShowEvent* event)
{
    OverlayPanel::showEvent(event);
    m_search->setFocus();
    // Ask again after one turn of the UI thread, once the panel is really in place.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(Qt::OtherFocusReason); });
}

bool KeyboardShortcutsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The box is repainted when the field gains or loses focus, so its outline switches colour;
    // the event itself still goes on to the field.
    if (watched == m_search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_searchBox->update();
    return OverlayPanel::eventFilter(watched, event);
}
