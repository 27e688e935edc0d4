#pragma once

#include "transcript/TranscriptTextCut.h"

#include <QTextEdit>

#include <optional>

// The code of a fenced block: monospaced, syntax-coloured for its language, selectable, never
// wrapped. It is exactly as large as its text (12 pixels of inset on every side); the block around it
// scrolls it sideways. Qt lays a line out whole: lines longer than `longestShownLine` are shown
// broken into lines of that length (copying a selection takes the code's own characters).
class CodeBlockBody final : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeBlockBody)

public:
    static constexpr int inset = 12;
    static constexpr qsizetype longestShownLine = 512;

    explicit CodeBlockBody(QWidget* parent = nullptr);

    QString code() const { return m_code; }
    const std::optional<QString>& language() const { return m_language; }
    void setCode(const QString& code, const std::optional<QString>& language);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void applyHighlight();

    QSize m_size;
    QString m_code;
    TranscriptTextCut m_cut;
    std::optional<QString> m_language;
    bool m_dark = false;
};
