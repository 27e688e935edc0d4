/*
 * Keeps the palette's optional open state, its sources and the set of their triggers. update()
 * finds the trigger token in a draft, asks the matching source for filtered entries and stores the
 * new state, and setState emits only when that state differs. When the palette was closed or its
 * source has not loaded yet, a load follows whose completion evaluates the same draft again.
 */
#include "chat/palette/PaletteController.h"

#include "chat/palette/PaletteTokenDetector.h"

#include <QPointer>

#include <algorithm>

PaletteController::PaletteController(QObject* parent) : QObject(parent) {}

void PaletteController::setState(const State& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void PaletteController::select(int index)
{
    if (!m_state || index < 0 || index >= m_state->entries.size())
        return;
    PaletteOpenState next = *m_state;
    next.selectedIndex = index;
    setState(next);
}

void PaletteController::setTriggerSet(const QSet<QString>& triggers)
{
    if (m_triggerSet == triggers)
        return;
    m_triggerSet = triggers;
    Q_EMIT triggerSetChanged();
}

void PaletteController::setSources(const QList<SourcePointer>& sources)
{
    m_sources = sources;
    Q_EMIT sourcesChanged();
    // Duplicate triggers collapse in the set, and update() then uses the first source in the list
    // with that trigger.
    QSet<QString> triggers;
    for (const SourcePointer& source : sources)
        triggers.insert(source->trigger());
    setTriggerSet(triggers);
    close();
}

void PaletteController::reloadSources(const QString& text)
{
    reloadFrom(0, m_sources, text);
}

void PaletteController::reloadFrom(qsizetype index, const QList<SourcePointer>& sources, const QString& text)
{
    // Past the last source, the chain ends with a single evaluation of the draft.
    if (index >= sources.size()) {
        update(text);
        return;
    }
    // The source is held by the callback, the controller only through the load's context.
    const SourcePointer source = sources.at(index);
    // The completion ignores the result, so a load that produced nothing still moves on to the
    // next source.
    source->load(this, [this, index, sources, text, source](bool) { reloadFrom(index + 1, sources, text); });
}

void PaletteController::update(const QString& text)
{
    if (m_triggerSet.isEmpty()) {
        close();
        return;
    }
    const auto token = PaletteTokenDetector::detect(text, m_triggerSet);
    if (!token) {
        close();
        return;
    }
    const auto found = std::find_if(m_sources.cbegin(), m_sources.cend(),
                                    [&](const SourcePointer& s) { return s->trigger() == token->trigger; });
    if (found == m_sources.cend()) {
        close();
        return;
    }
    const SourcePointer source = *found;
    const bool settled = isOpen() && source->hasLoaded();

    PaletteOpenState next;
    next.sourceID = source->sourceID();
    next.trigger = token->trigger;
    next.filter = token->filter;
    next.entries = source->entries(token->filter);
    next.tokenStart = token->start;
    next.tokenEnd = token->end;
    // The selection survives only when the same source and filter give a non-empty list, clamped
    // into it: index 5 over 3 entries becomes 2. Otherwise it starts at 0.
    if (m_state && m_state->sourceID == next.sourceID && m_state->filter == next.filter &&
        !next.entries.isEmpty())
        next.selectedIndex = std::clamp(m_state->selectedIndex, 0, int(next.entries.size()) - 1);
    setState(next);

    if (!settled) {
        // Evaluates the same draft again only when the load produced a list.
        source->load(this, [this, source, text](bool producedList) {
            if (producedList)
                update(text);
        });
    }
}

void PaletteController::moveSelection(int step)
{
    if (!m_state || m_state->entries.isEmpty())
        return;
    const int count = int(m_state->entries.size());
    PaletteOpenState next = *m_state;
    // The double modulo keeps the index non-negative: from 0 with step -1 over 4 entries, (-1 % 4
    // + 4) % 4 gives 3.
    next.selectedIndex = ((next.selectedIndex + step) % count + count) % count;
    setState(next);
}

std::optional<QString> PaletteController::commit(const QString& text)
{
    if (!m_state || m_state->selectedIndex < 0 || m_state->selectedIndex >= m_state->entries.size())
        return std::nullopt;
    const auto token = PaletteTokenDetector::detect(text, m_triggerSet);
    if (!token)
        return std::nullopt;
    const PaletteEntry& entry = m_state->entries.at(m_state->selectedIndex);
    QString result = text;
    result.replace(token->start, token->end - token->start, token->trigger + entry.label + QLatin1Char(' '));
    close();
    return result;
}
