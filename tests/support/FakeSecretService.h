#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QThread;
class FakeSecretServiceObject;

// A small Secret Service (the desktop keyring's D-Bus interface) on the test's private session bus,
// enough for QtKeychain's reads, writes and removals over a plain session. It plays the desktops that
// trouble a key store: no default collection, so every write first asks to create one through a
// prompt that is then dismissed (as when the user cancels it); reads refused; replies that come late.
// It serves from a worker thread.
class FakeSecretService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeSecretService)

public:
    FakeSecretService();
    ~FakeSecretService() override;

    // Claims the Secret Service's name on the session bus; false when there is no bus or it is taken.
    bool start();

    // Without a default collection a write raises a create-collection prompt, which is dismissed.
    void setHasDefaultCollection(bool has);
    // Reads (item searches) fail with an access error.
    void setRefusesReads(bool refuses);
    // Every reply to a read is held back this long.
    void setReadReplyDelayMs(int delayMs);
    // Reads of the item with an attribute of this value are never answered (empty: none).
    void setUnansweredAttributeValue(const QString& value);

    // Prompts raised so far (each one a dialog a user would have seen).
    int promptCount() const;
    // Writes the service accepted so far.
    int acceptedWriteCount() const;
    // The secret of the item with an attribute whose value is `attributeValue`, if any.
    std::optional<QString> secretWithAttributeValue(const QString& attributeValue) const;

private:
    QString m_connectionName;
    QThread* m_thread = nullptr;
    FakeSecretServiceObject* m_object = nullptr;
    bool m_started = false;
};
