#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QThread;
class FakePortalSettings;

// A stand-in for the XDG desktop portal's Settings interface on the test's private session bus. It
// serves from a worker thread, so code under test may make blocking calls to it from the UI thread.
class FakeDesktopPortal final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeDesktopPortal)

public:
    // With `offersReadOne` false it answers only the older Read method (ReadOne fails as unknown).
    explicit FakeDesktopPortal(bool offersReadOne = true);
    ~FakeDesktopPortal() override;

    // Claims the portal's name on the session bus; false when there is no bus or the name is taken.
    bool start();
    // Sets a value that Read/ReadOne answer; with `announce` the portal also sends SettingChanged.
    void setValue(const QString& nameSpace, const QString& key, const QVariant& value, bool announce = false);

private:
    QString m_connectionName;
    QThread* m_thread = nullptr;
    FakePortalSettings* m_settings = nullptr;
    bool m_started = false;
};
