// kavri-sidecar (stand-in): a test fixture and demo engine, not the real engine.
//
// Like the real engine it serves only the app that launched it: a WebSocket handshake must carry
// "Authorization: Bearer <KAVRI_SIDECAR_TOKEN>" (see HandshakeGate.h).
//
// Without KAVRI_STANDIN_SCRIPT it runs as a tiny demo engine (see StandinDemo.h), streaming its
// replies at a reader's pace or one piece every KAVRI_STANDIN_PIECE_MS milliseconds. With
// KAVRI_STANDIN_SCRIPT=<file> it follows the JSON script in that file:
//
// {
//   "startup":   [actions],   run once listening; default [{"port": true}]. Leave out "port" to never
//                             report one, or exit before it.
//   "onConnect": [actions],   run for each new WebSocket connection.
//   "on":        {"<type>": [actions]}, run for each received message of that "type" ("malformed" for
//                             text that is not a JSON object, "binary" for binary frames). Types
//                             without an entry get no answer.
//   "onSigterm": [actions],   run on SIGTERM instead of exiting at once (finish with "exit").
//   "ignoreSigterm": true,    SIGTERM does nothing at all.
//   "record":    "<file>"     every received text message is appended to this file, one per line.
// }
//
// Actions (one key each, run in order):
//   {"stdout": "text"}, {"stderr": "text"}   write the text and a line feed, flushed
//   {"stdoutRaw": "text"}                     write the text as it stands (no line feed), flushed
//   {"port": true}                            write "SIDECAR_PORT=<the listening port>"
//   {"sleepMs": n}                            pause without blocking the event loop (no test uses it:
//                                             a guessed while runs out early on a loaded machine)
//   {"waitForFile": "<file>"}                 pause until the file exists: a test's go-ahead, so a
//                                             step that must come late comes when the test says,
//                                             not after a guessed while
//   {"exit": code}, {"signal": number}        end the process
//   {"send": {object}}                        send a JSON text message
//   {"sendRaw": "text"}                       send a text message as it stands
//   {"sendBinary": "text"}                    send the text's UTF-8 bytes as a binary message
//   {"sendBinaryHex": "c3 28"}                send raw bytes as a binary message
//   {"streamDeltas": n}                       n "assistant_delta" messages as fast as possible, then
//                                             "assistant_done", for the triggering message's turn
//   {"close": code}                           close the WebSocket with that code
//   {"abort": true}                           drop the TCP connection without a close handshake
//   {"dumpEnv": "<file>"}                     write the process environment as a JSON object
//
// Strings in "send", "sendRaw", "sendBinary" and "stdout"/"stderr" may hold ${key}: the triggering
// message's string value for that key, else the last value seen for it in any message (so an "echo"
// can answer for the last user message's session); ${port}, ${pid}; ${x*n} is the character x n times.
#include "StandinEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    QJsonObject script;
    const QString scriptPath = qEnvironmentVariable("KAVRI_STANDIN_SCRIPT");
    if (!scriptPath.isEmpty()) {
        QFile file(scriptPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kavri-sidecar (stand-in): cannot read script %s\n", qPrintable(scriptPath));
            return 2;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isObject()) {
            std::fprintf(stderr, "kavri-sidecar (stand-in): script is not a JSON object: %s\n",
                         qPrintable(error.errorString()));
            return 2;
        }
        script = doc.object();
        if (script.isEmpty())
            script.insert("startup", QJsonArray{QJsonObject{{"port", true}}});
    }

    StandinEngine engine(script);
    if (!engine.start())
        return 1;
    return app.exec();
}
