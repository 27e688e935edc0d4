#pragma once

#include <QTextEdit>

#include <optional>

// The code of a fenced block: monospaced, syntax-coloured for its language, selectable, never
// wrapped. It is exactly as large as its text (12 pixels of inset on every side); the block around it
// scrolls it sideways.
class CodeBlockBody final : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeBlockBody)

public:
    static constexpr int inset = 12;

    explicit CodeBlockBody(QWidget* parent = nullptr);

    QString code() const { return m_code; }
    const std::optional<QString>& language() const { return m_language; }
    void setCode(const QString& code, const std::optional<QString>& language);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyHighlight();

    QSize m_size;
    QString m_code;
    std::optional<QString> m_language;
    bool m_dark = false;
};
