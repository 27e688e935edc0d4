#pragma once

#include <QString>
#include <QStringList>

// Why a received engine message was refused. `description()` is the full text for the decode-error
// log line: the kind, where in the message, and what was wrong.
struct SidecarDecodeError
{
    enum class Kind
    {
        dataCorrupted, // not UTF-8, not JSON, or an unknown "type"
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a key (or the message itself) holds the wrong JSON type
    };

    Kind kind = Kind::dataCorrupted;
    QStringList codingPath; // keys and array positions leading to the fault, e.g. {"skills", "0", "name"}
    QString debugDescription;

    QString description() const;
};
