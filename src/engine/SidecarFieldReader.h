#pragma once

#include "engine/SidecarDecodeError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the keys of one JSON object of an engine message, strictly: a required key that is missing,
// null or of the wrong JSON type is a fault, and so is an optional key of the wrong type; unknown keys
// are ignored. It remembers the first fault; once failed, every read gives an empty value, so a
// message's reader reads its fields in a row and the caller checks `failed()` at the end.
class SidecarFieldReader
{
public:
    SidecarFieldReader(const QJsonObject& object, QStringList path);

    bool failed() const { return m_error.has_value(); }
    const SidecarDecodeError& error() const { return *m_error; }

    QString string(const char* key);
    std::optional<QString> optionalString(const char* key);
    qint64 integer(const char* key);
    // Missing or null reads as false.
    bool optionalBool(const char* key);

    // The array under `key`, each element an object read by `readElement(SidecarFieldReader&)`; stops
    // at the first element that is not an object or fails, with the fault's path through the array.
    template <typename ReadElement> auto objects(const char* key, ReadElement readElement)
    {
        using Element = decltype(readElement(std::declval<SidecarFieldReader&>()));
        QList<Element> result;
        const QJsonArray elements = array(key);
        result.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size() && !failed(); ++i) {
            QStringList path = pathTo(key);
            path.append(QString::number(i));
            const QJsonValue element = elements.at(i);
            if (!element.isObject()) {
                fail({SidecarDecodeError::Kind::typeMismatch, path,
                      QStringLiteral("Expected an object but found %1 instead.").arg(jsonTypeName(element))});
                break;
            }
            const QJsonObject object = element.toObject();
            SidecarFieldReader elementReader(object, std::move(path));
            Element value = readElement(elementReader);
            if (elementReader.failed()) {
                fail(elementReader.error());
                break;
            }
            result.append(std::move(value));
        }
        return result;
    }

    void fail(SidecarDecodeError error);

    // "a string", "null", "an object": how a fault names what it found.
    static QString jsonTypeName(const QJsonValue& value);

private:
    QJsonArray array(const char* key);
    QJsonValue required(const char* key, const QString& expected);
    void mismatch(const char* key, const QString& expected, const QJsonValue& found);
    QStringList pathTo(const char* key) const;

    const QJsonObject& m_object;
    QStringList m_path;
    std::optional<SidecarDecodeError> m_error;
};
