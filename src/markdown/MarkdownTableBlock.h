#pragma once

#include "markdown/MarkdownTheme.h"

#include <QWidget>

#include <memory>

class MarkdownTextBlock;
class QTextDocument;
class QVBoxLayout;
class WheelForwardingHorizontalScrollView;

// A top-level table of a rendered Markdown text, at its ideal size on a rounded card; a table wider than
// the column scrolls sideways with a fade and an overflow indicator. The indicator gets a strip of its
// own below the table, so it never covers the last row: the block's height follows its width.
class MarkdownTableBlock : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownTableBlock)

public:
    // Room below an overflowing table for the indicator's strip (12 px, 4 px above the bottom edge).
    static constexpr int indicatorRoom = 16;

    MarkdownTableBlock(std::shared_ptr<QTextDocument> table, const MarkdownTheme& theme,
                       QWidget* parent = nullptr);

    WheelForwardingHorizontalScrollView* scrollView() const { return m_scroll; }
    MarkdownTextBlock* tableView() const { return m_view; }
    // Whether the table is wider than a block `width` wide.
    bool overflows(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int scrollHeight(int width) const;
    void place();

    MarkdownTheme m_theme;
    MarkdownTextBlock* m_view = nullptr;
    QVBoxLayout* m_padding = nullptr;
    WheelForwardingHorizontalScrollView* m_scroll = nullptr;
};
