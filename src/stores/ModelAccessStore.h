#pragma once

#include "stores/ModelAccessMode.h"

#include <QObject>

class AppSettings;

// The current way of paying for model calls, persisted as text under "model.accessMode". Assigning
// notifies only on a real change; only selectMode() writes the setting.
//
// A build that names no hosted deployment can never pay with hosted credits: there the mode is own
// keys whatever was stored (the stored text is left alone for a build that has one), and hosted
// credits cannot be chosen.
class ModelAccessStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelAccessStore)
    Q_PROPERTY(ModelAccessMode mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    enum class Hosted
    {
        available,
        unavailable
    };

    // Reads the stored mode; with nothing valid stored the mode is hosted credits where the build
    // offers them, own keys otherwise.
    explicit ModelAccessStore(AppSettings& settings, QObject* parent = nullptr);
    ModelAccessStore(AppSettings& settings, Hosted hosted, QObject* parent = nullptr);

    bool isHostedAvailable() const { return m_hosted == Hosted::available; }
    // One line that says why hosted credits cannot be chosen in this build.
    static QString hostedUnavailableReason();

    ModelAccessMode mode() const { return m_mode; }
    // Hosted credits are refused where the build offers none.
    void setMode(ModelAccessMode mode);
    // setMode(), then stores the mode's raw value (also when it did not change); nothing when refused.
    void selectMode(ModelAccessMode mode);

Q_SIGNALS:
    void modeChanged();

private:
    AppSettings& m_settings;
    Hosted m_hosted = Hosted::available;
    ModelAccessMode m_mode = ModelAccessMode::kavri;
};
