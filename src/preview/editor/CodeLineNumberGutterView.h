#pragma once

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <vector>

class CodeTextView;

// The strip left of the code editor's text with the numbers of the lines on screen, right-aligned and
// centred on each line's first row, and a thin separator at its right edge. It reads the text view's
// real line geometry (the plain-text layout sets the line height from the font), so each number sits on
// its line at every scroll offset. It has no background of its own.
class CodeLineNumberGutterView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeLineNumberGutterView)

public:
    // Up to four digits; each further digit of the last line's number widens it by one digit.
    static constexpr int gutterWidth = 34;
    static constexpr int numberRightInset = 6;

    static QFont numberFont();
    // The width the numbers of a text with `lineCount` lines need.
    static int widthFor(int lineCount);

    explicit CodeLineNumberGutterView(QWidget* parent = nullptr);

    void setTextView(CodeTextView* textView) { m_textView = textView; }
    void setLineCount(int count);
    int lineCount() const { return m_lineCount; }

    struct Row
    {
        int number = 0;
        QRectF rect; // the line's first row, in the gutter's coordinates
    };
    // The rows of the lines on screen, in order, never past `lineCount`.
    std::vector<Row> visibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CodeTextView> m_textView;
    int m_lineCount = 1;
};
