#pragma once

#include "files/TextFileWriter.h"
#include "preview/editor/TextFileDocument.h"
#include "support/WorkerGate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <atomic>
#include <memory>

// A real text file in a temporary folder and its document, brought into the states a user brings it
// to: loaded, edited, saving (its write held until the test lets it go), reverting (its read held).
// Only the disk's answers can be told: a write that fails, or one that waits.
class ShownDocument
{
public:
    explicit ShownDocument(const QByteArray& text = "base\n")
    {
        path = dir.path() + QStringLiteral("/a.txt");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        file.close();
        document = std::make_unique<TextFileDocument>(path);
        document->setWriter([this](const QString& p, const QByteArray& bytes,
                                   const std::optional<TextFileWriter::LoadedFile>& loaded,
                                   TextFileDocument::SaveMode mode) {
            ++writes;
            if (holdWrites)
                writeGate->wait();
            if (failWrites) {
                TextFileWriter::SaveOutcome failed;
                failed.status = TextFileWriter::SaveOutcome::Status::failed;
                failed.error = writeError;
                return failed;
            }
            return TextFileWriter::save(p, bytes, loaded, mode);
        });
    }

    TextFileDocument& doc() const { return *document; }
    bool loaded() const
    {
        return QTest::qWaitFor([this] { return document->isLoaded() && !document->busyReason(); }, 20000);
    }
    // Edit mode, and `text` typed at the start.
    bool edit(const QString& text = QString())
    {
        if (!loaded() || !document->beginEditing())
            return false;
        if (!text.isEmpty())
            QTextCursor(document->text()).insertText(text);
        return true;
    }
    // A save whose write waits until openWrites().
    bool startHeldSave()
    {
        holdWrites = true;
        document->saveEdits();
        return writeGate->arrived();
    }
    void openWrites() { writeGate->open(); }
    // A revert whose read waits until the gate opens.
    bool startHeldRevert(const std::shared_ptr<WorkerGate>& gate)
    {
        document->setReader([gate](const QString& p) {
            gate->wait();
            return TextFileIO::readEditable(p);
        });
        return document->revert() && gate->arrived();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TextFileDocument> document;
    std::atomic<int> writes = 0;
    std::atomic<bool> holdWrites = false;
    std::atomic<bool> failWrites = false;
    TextFileWriter::WriteError writeError;
    std::shared_ptr<WorkerGate> writeGate = std::make_shared<WorkerGate>();
};
