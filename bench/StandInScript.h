#pragma once

// What the whole-application probes tell the stand-in engine to answer: its script is a JSON file of
// messages to send on connecting and on each message it is sent, with the turn's ids filled in by it.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace StandInScript {

// An action that sends `message` to the app.
inline QJsonObject send(const QJsonObject& message)
{
    return QJsonObject{{"send", message}};
}

// A message of `type` for the turn the engine is answering.
inline QJsonObject turnMessage(const QString& type)
{
    return QJsonObject{{"type", type},
                       {"workspaceId", "${workspaceId}"},
                       {"sessionId", "${sessionId}"},
                       {"turnId", "${turnId}"}};
}

// A piece of the reply's text.
inline QJsonObject delta(const QString& text)
{
    QJsonObject message = turnMessage(QStringLiteral("assistant_delta"));
    message.insert("text", text);
    return message;
}

// The end of the reply, its whole text left to what the deltas brought.
inline QJsonObject done()
{
    QJsonObject message = turnMessage(QStringLiteral("assistant_done"));
    message.insert("fullText", QString());
    return message;
}

// Writes a script that reports ready on connecting and answers every user message with `answer`.
inline void write(const QString& path, const QJsonArray& answer)
{
    QJsonObject script;
    script.insert("onConnect", QJsonArray{send(QJsonObject{{"type", "ready"}, {"pid", 1}})});
    script.insert("on", QJsonObject{{"user_message", answer}});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QJsonDocument(script).toJson(QJsonDocument::Compact));
}

} // namespace StandInScript
