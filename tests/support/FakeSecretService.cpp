/*
 * Emulates the Secret Service bus API from a worker thread, with one virtual object answering
 * every path under the secrets root. handleMessage dispatches on the member name, mostly without
 * regard to the path, and works on items, counters and switches. The FakeSecretService setters and
 * queries reach that state from the test thread under the same mutex. start() registers the object
 * for all subpaths and claims the service name on a private named connection, and the destructor
 * undoes both before deleting the object on its own thread. The constructor registers SecretValue
 * and the map types with the D-Bus type system before any secret is marshalled.
 */
#include "FakeSecretService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kDefaultAlias = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kItemPrefix = QStringLiteral("/org/freedesktop/secrets/collection/default/");
const QString kSession = QStringLiteral("/org/freedesktop/secrets/session/s1");

// A secret as the API passes it: session path, parameters, value bytes and content type.
struct SecretValue
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret)
{
    // The field order must be the same in both operators, since it is the order of the structure's
    // D-Bus signature.
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using SecretMap = QMap<QDBusObjectPath, SecretValue>;
using Attributes = QMap<QString, QString>;

} // namespace

Q_DECLARE_METATYPE(SecretValue)
Q_DECLARE_METATYPE(SecretMap)

class FakeSecretServiceObject final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // One stored secret and the attributes by which it is searched for and replaced.
    struct Item
    {
        Attributes attributes;
        QByteArray secret;
    };

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString path = message.path();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // The lock is held for the whole message, so a setter on the test thread takes effect
        // between two calls, never during one.
        QMutexLocker lock(&mutex);

        // Property calls ignore the interface and property names: Get always returns Collections
        // wrapped in a variant, and GetAll a map with only Collections, which lists the default
        // collection when it exists.
        if (member == QLatin1String("GetAll") || member == QLatin1String("Get")) {
            QVariantMap properties;
            QList<QDBusObjectPath> collections;
            if (hasDefaultCollection)
                collections << QDBusObjectPath(kItemPrefix.chopped(1));
            properties.insert(QStringLiteral("Collections"), QVariant::fromValue(collections));
            if (member == QLatin1String("Get"))
                return reply(
                    connection, message,
                    {QVariant::fromValue(QDBusVariant(properties.value(QStringLiteral("Collections"))))});
            return reply(connection, message, {properties});
        }
        if (member == QLatin1String("OpenSession")) {
            // Only the plain algorithm is accepted; its output is an empty string, and every
            // session gets the path s1.
            if (args.value(0).toString() != QLatin1String("plain"))
                return error(connection, message, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                             QStringLiteral("Only plain sessions"));
            return reply(connection, message,
                         {QVariant::fromValue(QDBusVariant(QString())),
                          QVariant::fromValue(QDBusObjectPath(kSession))});
        }
        if (member == QLatin1String("SearchItems")) {
            const Attributes query = qdbus_cast<Attributes>(args.value(0));
            QDBusMessage answer;
            // The reply is built first, either an AccessDenied error or a pair of unlocked and
            // locked lists with every match unlocked and none locked, so the hold and the delay
            // below apply to errors too.
            if (refusesReads) {
                answer = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                  QStringLiteral("The keyring refused"));
            } else {
                QList<QDBusObjectPath> found;
                for (auto it = items.cbegin(); it != items.cend(); ++it) {
                    if (matches(it.value().attributes, query))
                        found << QDBusObjectPath(it.key());
                }
                answer = message.createReply(
                    {QVariant::fromValue(found), QVariant::fromValue(QList<QDBusObjectPath>())});
            }
            // When any attribute value in the query equals unansweredAttributeValue, no reply is
            // ever sent; returning true still marks the message as handled.
            if (!unansweredAttributeValue.isEmpty() &&
                std::any_of(query.cbegin(), query.cend(),
                            [this](const QString& value) { return value == unansweredAttributeValue; }))
                return true; // held for ever, as by a keyring waiting on a prompt nobody sees
            // The timer's context is this object, so the delayed reply is sent from the worker
            // thread's loop after the lock has been released.
            if (readReplyDelayMs > 0) {
                QTimer::singleShot(readReplyDelayMs, this,
                                   [connection, answer] { QDBusConnection(connection).send(answer); });
                return true;
            }
            return QDBusConnection(connection).send(answer);
        }
        if (member == QLatin1String("GetSecrets")) {
            // Paths that hold no item are left out of the map rather than failing the call.
            const QList<QDBusObjectPath> wanted = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            SecretMap secrets;
            for (const QDBusObjectPath& item : wanted) {
                if (items.contains(item.path())) {
                    secrets.insert(item, SecretValue{QDBusObjectPath(kSession),
                                                     {},
                                                     items.value(item.path()).secret,
                                                     QStringLiteral("text/plain")});
                }
            }
            return reply(connection, message, {QVariant::fromValue(secrets)});
        }
        if (member == QLatin1String("CreateItem")) {
            // Items can be created only through the default alias or the collection path, and only
            // while the collection exists.
            if (!hasDefaultCollection || (path != kDefaultAlias && path != kItemPrefix.chopped(1)))
                return error(connection, message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                             QStringLiteral("Object does not exist at path ") + path);
            const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
            const Attributes attributes = qdbus_cast<Attributes>(
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            const SecretValue secret = qdbus_cast<SecretValue>(args.value(1));
            QString itemPath;
            // An item with exactly the same attributes is overwritten and keeps its path;
            // otherwise the counter names a new one, so the first new item is at
            // .../collection/default/1.
            for (auto it = items.cbegin(); it != items.cend(); ++it) {
                if (it.value().attributes == attributes)
                    itemPath = it.key();
            }
            if (itemPath.isEmpty())
                itemPath = kItemPrefix + QString::number(++itemCounter);
            items.insert(itemPath, Item{attributes, secret.value});
            // Counts every CreateItem that got this far, overwrites included.
            ++acceptedWrites;
            // The prompt path "/" tells the caller no prompt is needed.
            return reply(
                connection, message,
                {QVariant::fromValue(QDBusObjectPath(itemPath)), QVariant::fromValue(QDBusObjectPath("/"))});
        }
        // Delete on a path that holds no item falls through to the UnknownMethod error at the end.
        if (member == QLatin1String("Delete") && items.contains(path)) {
            items.remove(path);
            return reply(connection, message, {QVariant::fromValue(QDBusObjectPath("/"))});
        }
        if (member == QLatin1String("CreateCollection")) {
            // No collection is ever made: each call only hands out a new prompt path, p1, then p2,
            // and so on.
            const QString prompt =
                QStringLiteral("/org/freedesktop/secrets/prompt/p") + QString::number(++promptCounter);
            return reply(
                connection, message,
                {QVariant::fromValue(QDBusObjectPath("/")), QVariant::fromValue(QDBusObjectPath(prompt))});
        }
        if (member == QLatin1String("Prompt")) {
            // Each Prompt call is counted and answered at once, then followed by Completed on the
            // prompt's own path with the dismissed flag true and an empty result.
            ++prompts;
            QDBusConnection bus(connection);
            bus.send(message.createReply());
            // The user cancels the dialog.
            QDBusMessage completed = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
            completed << true << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath("/"))));
            return bus.send(completed);
        }
        if (member == QLatin1String("Dismiss"))
            return reply(connection, message, {});
        // The alias name is not looked at; "/" is the answer when there is no default collection.
        if (member == QLatin1String("ReadAlias"))
            return reply(connection, message,
                         {QVariant::fromValue(QDBusObjectPath(hasDefaultCollection ? kItemPrefix.chopped(1)
                                                                                   : QStringLiteral("/")))});
        if (member == QLatin1String("Unlock")) {
            // Every object asked for is reported unlocked at once, with the prompt path "/".
            return reply(connection, message,
                         {QVariant::fromValue(qdbus_cast<QList<QDBusObjectPath>>(args.value(0))),
                          QVariant::fromValue(QDBusObjectPath("/"))});
        }
        return error(connection, message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                     QStringLiteral("Not offered by the fake: ") + member);
    }

    mutable QMutex mutex;
    bool hasDefaultCollection = false;
    bool refusesReads = false;
    int readReplyDelayMs = 0;
    QString unansweredAttributeValue;
    int prompts = 0;
    int acceptedWrites = 0;
    int promptCounter = 0;
    int itemCounter = 0;
    QMap<QString, Item> items;

private:
    // Each query attribute must be present on the item with an equal value; extra item attributes
    // do not matter, and an empty query matches every item. A missing key reads as an empty
    // string, so a query asking for an empty value also matches items without that key.
    static bool matches(const Attributes& item, const Attributes& query)
    {
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            if (item.value(it.key()) != it.value())
                return false;
        }
        return true;
    }
    static bool reply(const QDBusConnection& connection, const QDBusMessage& message,
                      const QList<QVariant>& args)
    {
        return QDBusConnection(connection).send(message.createReply(args));
    }
    static bool error(const QDBusConnection& connection, const QDBusMessage& message, const QString& name,
                      const QString& text)
    {
        return QDBusConnection(connection).send(message.createErrorReply(name, text));
    }
};

// The address in the connection name keeps two live instances on separate named connections.
FakeSecretService::FakeSecretService()
    : m_connectionName(QStringLiteral("kavri-fake-secrets-%1").arg(quintptr(this)))
{
    qDBusRegisterMetaType<SecretValue>();
    qDBusRegisterMetaType<SecretMap>();
    qDBusRegisterMetaType<Attributes>();
    m_thread = new QThread;
    m_object = new FakeSecretServiceObject;
    m_object->moveToThread(m_thread);
    m_thread->start();
}

FakeSecretService::~FakeSecretService()
{
    if (m_started) {
        QDBusConnection bus(m_connectionName);
        // UnregisterTree matches the SubPath registration, removing the root and everything below
        // it.
        bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    QMetaObject::invokeMethod(m_object, &QObject::deleteLater);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool FakeSecretService::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    // SubPath routes calls for the root and every path below it, items and prompts included, to
    // this one object.
    if (!bus.registerVirtualObject(kRoot, m_object, QDBusConnection::SubPath))
        return false;
    if (!bus.registerService(kService))
        return false;
    m_started = true;
    return true;
}

void FakeSecretService::setHasDefaultCollection(bool has)
{
    // Takes the object's mutex, so the change waits for any message being handled to finish.
    QMutexLocker lock(&m_object->mutex);
    m_object->hasDefaultCollection = has;
}

void FakeSecretService::setRefusesReads(bool refuses)
{
    QMutexLocker lock(&m_object->mutex);
    m_object->refusesReads = refuses;
}

void FakeSecretService::setReadReplyDelayMs(int delayMs)
{
    QMutexLocker lock(&m_object->mutex);
    m_object->readReplyDelayMs = delayMs;
}

void FakeSecretService::setUnansweredAttributeValue(const QString& value)
{
    QMutexLocker lock(&m_object->mutex);
    m_object->unansweredAttributeValue = value;
}

int FakeSecretService::promptCount() const
{
    QMutexLocker lock(&m_object->mutex);
    return m_object->prompts;
}

int FakeSecretService::acceptedWriteCount() const
{
    QMutexLocker lock(&m_object->mutex);
    return m_object->acceptedWrites;
}

std::optional<QString> FakeSecretService::secretWithAttributeValue(const QString& attributeValue) const
{
    QMutexLocker lock(&m_object->mutex);
    // Items are visited in QMap key order, which compares paths as strings, so .../10 comes before
    // .../2; the first item with any attribute equal to the value gives its secret, decoded as
    // UTF-8, and nullopt means no item matched.
    for (const auto& item : std::as_const(m_object->items)) {
        for (const QString& value : item.attributes) {
            if (value == attributeValue)
                return QString::fromUtf8(item.secret);
        }
    }
    return std::nullopt;
}

#include "FakeSecretService.moc"
