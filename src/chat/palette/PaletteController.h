#pragma once

#include "chat/palette/PaletteEntry.h"
#include "chat/palette/PaletteSource.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

// What the open palette shows. `selectedIndex` lies within the entries, or is 0 when there are none;
// the token range is in UTF-16 positions of the draft it was computed from.
struct PaletteOpenState
{
    QString sourceID;
    QString trigger;
    QString filter;
    QList<PaletteEntry> entries;
    int selectedIndex = 0;
    qsizetype tokenStart = 0;
    qsizetype tokenEnd = 0;

    friend bool operator==(const PaletteOpenState&, const PaletteOpenState&) = default;
};

// Decides whether the "/" palette is open, what it lists and which row is selected, from the drafts
// the composer hands it. It never reads the draft by itself, and notifies only on real changes, so the
// panel does no work for a keystroke that changes nothing it shows.
class PaletteController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteController)

public:
    using SourcePointer = std::shared_ptr<PaletteSource>;
    // Absent while closed.
    using State = std::optional<PaletteOpenState>;

    explicit PaletteController(QObject* parent = nullptr);

    const State& state() const { return m_state; }
    bool isOpen() const { return m_state.has_value(); }
    // Stores the state; notifies only when it differs.
    void setState(const State& state);
    void close() { setState(std::nullopt); }
    // Selects an entry of the open palette; an index outside the entries changes nothing.
    void select(int index);

    const QList<SourcePointer>& sources() const { return m_sources; }

    // Replaces the sources (never merges) and closes the palette.
    void setSources(const QList<SourcePointer>& sources);
    // Loads every source, one after another, then evaluates `text` once.
    void reloadSources(const QString& text);
    // Evaluates the draft: opens, refreshes or closes the palette, and loads its source unless the
    // palette was already open on a loaded source.
    void update(const QString& text);
    // Moves the selection by `step`, wrapping at both ends.
    void moveSelection(int step);
    // The draft with the token replaced by the selected entry and one space, closing the palette; or
    // nothing when there is nothing to accept.
    std::optional<QString> commit(const QString& text);

Q_SIGNALS:
    void stateChanged();
    void sourcesChanged();
    void triggerSetChanged();

private:
    void setTriggerSet(const QSet<QString>& triggers);
    void reloadFrom(qsizetype index, const QList<SourcePointer>& sources, const QString& text);

    State m_state;
    QList<SourcePointer> m_sources;
    QSet<QString> m_triggerSet;
};
