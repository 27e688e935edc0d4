#pragma once

#include "files/TextFileBuffer.h"

class CodeTextEditor;

// The code editor's document as the text of a TextFileDocument: the file's text is held there once,
// and the document reads it from there to save it and to check edits.
//
// What it must never do: change the editor's text, or keep a copy of it.
class EditorTextBuffer final : public TextFileBuffer
{
public:
    explicit EditorTextBuffer(const CodeTextEditor& editor) : m_editor(editor) {}

    qsizetype length() const override;
    QString text(qsizetype from, qsizetype to) const override;
    QString text() const override;

private:
    const CodeTextEditor& m_editor;
};
