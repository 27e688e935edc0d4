#pragma once

#include <QWidget>

// A label for paths: the text fills up to `maxLines` lines, broken anywhere, and when it does not fit
// its middle gives way to an ellipsis so that both the beginning and the file name stay visible.
class ElidedTextLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedTextLabel)

public:
    explicit ElidedTextLabel(int maxLines = 1, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines as drawn at the current width.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
};
