#pragma once

#include <QTextBrowser>

#include <functional>
#include <memory>
#include <vector>

// Shows one built text document: selectable, never scrolling itself (as tall as its text at the width it
// is given, wheel events pass on to the page), links reported through `onLink`, no resource ever loaded.
// It also paints what the text layout cannot: quote bars, thematic breaks and heading rules.
class MarkdownTextBlock : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownTextBlock)

public:
    enum class Sizing
    {
        heightForWidth, // wraps to the given width (prose)
        ideal,          // not wrapped: as wide and tall as its text (code, tables)
    };

    // `initialWidth` (wrapping blocks): the width it will most likely get, so that the text is not
    // first laid out for a made-up width.
    MarkdownTextBlock(std::shared_ptr<QTextDocument> document, Sizing sizing, QWidget* parent = nullptr,
                      int initialWidth = 0);

    void setOnLink(std::function<void(const QUrl&)> onLink) { m_onLink = std::move(onLink); }
    // The document changed (the incremental path appended to it): measure again.
    void documentGrew();

    QVariant loadResource(int type, const QUrl& name) override;
    bool hasHeightForWidth() const override { return m_sizing == Sizing::heightForWidth; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize idealSize() const;

    std::shared_ptr<QTextDocument> m_document;
    Sizing m_sizing;
    std::function<void(const QUrl&)> m_onLink;
    struct MeasuredHeight
    {
        int width;
        int height;
    };
    // Heights measured since the text last changed, by width. The layouts above ask at the width the
    // block gets and at the widths their size hints prefer; each would otherwise wrap a long text
    // again on every question.
    static constexpr std::size_t kMeasuredWidths = 4;
    mutable std::vector<MeasuredHeight> m_heights;
};
