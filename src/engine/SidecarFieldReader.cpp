/*
 * Implements the strict field reads. Each read looks its key up, either through required() or
 * directly for optional keys, then checks the JSON type. On any fault it records the fault through
 * fail() and returns an empty value. fail() keeps only the first fault, and every fault path is
 * this reader's path plus the key, so the element readers made by objects() report the full route
 * from the message's top.
 */
#include "engine/SidecarFieldReader.h"

using Kind = SidecarDecodeError::Kind;

SidecarFieldReader::SidecarFieldReader(const QJsonObject& object, QStringList path)
    : m_object(object), m_path(std::move(path))
{}

QString SidecarFieldReader::string(const char* key)
{
    const QJsonValue value = required(key, QStringLiteral("a string"));
    // Covers both a missing or null key just recorded by required() and a reader that had failed
    // earlier.
    if (failed())
        return QString();
    if (!value.isString()) {
        mismatch(key, QStringLiteral("a string"), value);
        return QString();
    }
    return value.toString();
}

std::optional<QString> SidecarFieldReader::optionalString(const char* key)
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    // A missing key and a null both read as absent without a fault, and so does any read after the
    // reader has failed.
    if (failed() || value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        mismatch(key, QStringLiteral("a string"), value);
        return std::nullopt;
    }
    return value.toString();
}

qint64 SidecarFieldReader::integer(const char* key)
{
    const QJsonValue value = required(key, QStringLiteral("an integer"));
    if (failed())
        return 0;
    // toInteger() gives its fallback for fractions and numbers out of range: two different fallbacks
    // agree only for a real integer.
    const qint64 number = value.toInteger(0);
    // With 7, both fallbacks give 7 and the read succeeds. With 2.5, they give 0 and 1 and differ,
    // so it is a mismatch.
    if (!value.isDouble() || number != value.toInteger(1)) {
        mismatch(key, QStringLiteral("an integer"), value);
        return 0;
    }
    return number;
}

bool SidecarFieldReader::optionalBool(const char* key)
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (failed() || value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool()) {
        mismatch(key, QStringLiteral("a boolean"), value);
        return false;
    }
    return value.toBool();
}

QJsonArray SidecarFieldReader::array(const char* key)
{
    const QJsonValue value = required(key, QStringLiteral("an array"));
    if (failed())
        return QJsonArray();
    if (!value.isArray()) {
        mismatch(key, QStringLiteral("an array"), value);
        return QJsonArray();
    }
    return value.toArray();
}

void SidecarFieldReader::fail(SidecarDecodeError error)
{
    // The earliest fault wins, so a later read, or an element fault passed up by objects(), cannot
    // replace the cause that stopped decoding.
    if (!m_error)
        m_error = std::move(error);
}

QString SidecarFieldReader::jsonTypeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // A missing key falls through to "nothing".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QJsonValue SidecarFieldReader::required(const char* key, const QString& expected)
{
    if (failed())
        return QJsonValue();
    const QJsonValue value = m_object.value(QLatin1String(key));
    // Missing and null are told apart as keyNotFound and valueNotFound. The value is returned even
    // after a fault, so callers must check failed() before using it.
    if (value.isUndefined()) {
        fail({Kind::keyNotFound, pathTo(key),
              QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key))});
    } else if (value.isNull()) {
        fail({Kind::valueNotFound, pathTo(key),
              QStringLiteral("Expected %1 but found null instead.").arg(expected)});
    }
    return value;
}

void SidecarFieldReader::mismatch(const char* key, const QString& expected, const QJsonValue& found)
{
    fail({Kind::typeMismatch, pathTo(key),
          QStringLiteral("Expected %1 but found %2 instead.").arg(expected, jsonTypeName(found))});
}

// A reader at {"skills", "0"} reading "name" gives {"skills", "0", "name"}.
QStringList SidecarFieldReader::pathTo(const char* key) const
{
    return m_path + QStringList{QString::fromLatin1(key)};
}
