#pragma once

#include <QWidget>

class TranscriptText;

// The user's own message: the text as typed (never read as Markdown), selectable, on an accent bubble
// at most 640 pixels wide that hugs its text.
class UserMessageBubble final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserMessageBubble)

public:
    static constexpr int maximumBubbleWidth = 640;

    explicit UserMessageBubble(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    TranscriptText* textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TranscriptText* m_text;
};
