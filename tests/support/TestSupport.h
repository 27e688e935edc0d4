#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class APIKeyStore;
class SecretStore;

// Helpers shared by the test suites.
namespace TestSupport {

// Starts capturing kavriLog lines (replacing any earlier capture).
void captureLog();
// The lines logged since captureLog(); stops nothing.
QStringList capturedLog();
// Stops capturing; lines go to standard error again.
void releaseLog();
// The captured lines that start with `prefix`.
QStringList capturedLogStartingWith(const QString& prefix);

// Writes `bytes` over the file at `path`, making its folder first; false when it could not.
bool writeFile(const QString& path, const QByteArray& bytes);
// The bytes of the file at `path`; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The permission bits of a file or folder (e.g. 0600), or -1 when it cannot be read.
int fileMode(const QString& path);

// The sealed per-run root that run-test.sh made (or a fresh temporary folder when run by hand).
QString testRoot();

// The secret under `key`, waiting for the store's answer (nullopt when none or no answer came).
std::optional<QString> readSecret(SecretStore& secrets, const QString& key);
// Waits until the key store has read its stored keys; false when that did not happen in time.
bool waitForKeys(APIKeyStore& keys);

} // namespace TestSupport
