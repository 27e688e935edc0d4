#pragma once

#include <QFrame>
#include <QPointer>

class CodeTextView;
class QLineEdit;
class QToolButton;

// The code editor's small find bar (Ctrl+F): a field and buttons for the next and the previous match,
// searching the text view from its cursor and wrapping at the ends. Return finds the next match,
// Shift+Return the previous; Escape closes the bar and gives the focus back to the text. The chat's own
// Escape chain sees the key first and keeps it when it has something to close or stop.
class CodeFindBar final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeFindBar)

public:
    explicit CodeFindBar(CodeTextView* textView, QWidget* parent = nullptr);

    void open();
    void close();
    // Selects the next (or previous) match; false when there is none.
    bool find(bool backward = false);

    QLineEdit* field() const { return m_field; }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    QPointer<CodeTextView> m_textView;
    QLineEdit* m_field;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
};
