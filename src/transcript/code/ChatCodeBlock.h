#pragma once

#include <QWidget>

#include <optional>

class CodeBlockBody;
class CopyActionButton;
class QLabel;
class WheelForwardingHorizontalScrollView;

// A fenced code block of a reply: a 30-pixel header with the language (or "code") and, once the reply
// has finished, a "Copy code" button; under it the coloured code, scrolling sideways when wide. Reused
// in place while a reply streams: the copy button keeps its state as long as the block does.
class ChatCodeBlock final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatCodeBlock)

public:
    static constexpr int headerHeight = 30;

    ChatCodeBlock(const std::optional<QString>& language, const QString& code, bool showsCopy,
                  QWidget* parent = nullptr);

    void setContent(const std::optional<QString>& language, const QString& code, bool showsCopy);
    QString title() const;
    QString code() const;
    bool showsCopy() const;
    // Null while the copy button is not shown.
    CopyActionButton* copyButton() const { return m_copy; }
    CodeBlockBody* body() const { return m_body; }

    static QString titleFor(const std::optional<QString>& language);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_header;
    QLabel* m_title;
    CopyActionButton* m_copy = nullptr;
    CodeBlockBody* m_body;
    WheelForwardingHorizontalScrollView* m_scroll;
};
