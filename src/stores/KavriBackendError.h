#pragma once

#include <QByteArray>
#include <QString>

// The backend answered with an HTTP status outside 200 to 299. The status is kept because the account
// store answers 401 differently from every other failure.
struct KavriBackendError
{
    int statusCode = 0;
    // The message taken from the reply's body; may be empty.
    QString message;

    // `message` when it is not empty, else "Kavri backend returned HTTP <status>.".
    QString description() const;

    bool operator==(const KavriBackendError&) const = default;

    // The message of an error body: its "message" (even when empty), else the text of its "error"
    // (a string, or an object's "message", "code" or "type"), else empty. A body that is not such a
    // JSON object (or holds a value of the wrong type) gives its own text when it is valid UTF-8.
    static QString messageFromBody(const QByteArray& body);
};
