#pragma once

#include "stores/ModelAccessMode.h"

#include <QObject>

class AppSettings;

// The current way of paying for model calls, persisted as text under "model.accessMode". Assigning
// notifies only on a real change; only selectMode() writes the setting.
class ModelAccessStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelAccessStore)
    Q_PROPERTY(ModelAccessMode mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    // Reads the stored mode; with nothing valid stored the mode is `defaultMode`. A build without a
    // hosted deployment passes own keys, since hosted credits could never be used there.
    explicit ModelAccessStore(AppSettings& settings, QObject* parent = nullptr);
    ModelAccessStore(AppSettings& settings, ModelAccessMode defaultMode, QObject* parent = nullptr);

    ModelAccessMode mode() const { return m_mode; }
    void setMode(ModelAccessMode mode);
    // setMode(), then stores the mode's raw value (also when it did not change).
    void selectMode(ModelAccessMode mode);

Q_SIGNALS:
    void modeChanged();

private:
    AppSettings& m_settings;
    ModelAccessMode m_mode = ModelAccessMode::kavri;
};
