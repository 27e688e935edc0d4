#pragma once

#include <QPlainTextEdit>

// The monospaced text inside a tool's data box: selectable, never wrapped, as tall as its lines (it
// never scrolls vertically), scrolling sideways under a horizontal gesture or Shift and the wheel
// while a vertical gesture goes on to the transcript. It lays out only the lines that are drawn, so a
// result of a megabyte or tens of thousands of lines opens at once; its height is counted, not laid
// out. Streamed output is appended, not set again. A final line feed shows no empty line. Lines are
// lineSpacing apart, which the plain-text layout knows nothing of: its blocks are given that much
// more height (each block is one line here), so drawing, hit testing and the counted height agree.
class ToolDataText final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolDataText)

public:
    static constexpr int inset = 10;
    static constexpr int lineSpacing = 2;

    explicit ToolDataText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Sets the text; when the new text extends the old one only the new tail is inserted.
    void setText(const QString& text);
    void setError(bool isError);
    int lineCount() const { return m_lines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qreal lineHeight() const;
    void applyColor();

    QString m_text;
    int m_lines = 1;
    bool m_isError = false;
};
