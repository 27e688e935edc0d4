#pragma once

#include "preview/PreviewEditTarget.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

// A file view for the edit controller that records what it was asked and answers as told.
class RecordingEditTarget final : public QObject, public PreviewEditTarget
{
public:
    void beginEditing() override { calls << QStringLiteral("begin"); }
    QFuture<bool> save() override
    {
        calls << QStringLiteral("save");
        return QtFuture::makeReadyFuture(saves);
    }
    bool saveAndWait() override
    {
        calls << QStringLiteral("saveAndWait");
        return saves;
    }
    void revert() override { calls << QStringLiteral("revert"); }
    void finishEditing() override { calls << QStringLiteral("finish"); }
    bool keepUnsavedEdits() override
    {
        calls << QStringLiteral("keep");
        return keeps;
    }

    QStringList calls;
    // What a save and a recovery copy come to.
    bool saves = true;
    bool keeps = true;
};
