#pragma once

#include "chat/palette/PaletteEntry.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;

// A provider of palette entries behind one trigger character. Lives on the UI thread; the controller
// and its pending loads share each source.
class PaletteSource
{
public:
    // Told once whether the load produced a list. Never called once the load's context is gone.
    using LoadDone = std::function<void(bool producedList)>;

    virtual ~PaletteSource() = default;

    virtual QString trigger() const = 0;
    virtual QString sourceID() const = 0;
    // True once a load has produced a list; stays true.
    virtual bool hasLoaded() const = 0;
    // Refreshes the items; a load that cannot reach its provider changes nothing.
    virtual void load(QObject* context, LoadDone done) = 0;
    // The entries for the text typed after the trigger, in display order. Cheap and synchronous: it
    // runs on every keystroke.
    virtual QList<PaletteEntry> entries(const QString& filter) const = 0;
};
