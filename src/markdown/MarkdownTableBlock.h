#pragma once

#include "markdown/MarkdownTheme.h"

#include <QWidget>

#include <memory>

class MarkdownTextBlock;
class QTextDocument;
class WheelForwardingHorizontalScrollView;

// A top-level table of a rendered Markdown text, at its ideal size on a rounded card; a table wider than
// the column scrolls sideways with a fade and an overflow indicator.
class MarkdownTableBlock : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownTableBlock)

public:
    MarkdownTableBlock(std::shared_ptr<QTextDocument> table, const MarkdownTheme& theme, QWidget* parent = nullptr);

    WheelForwardingHorizontalScrollView* scrollView() const { return m_scroll; }
    MarkdownTextBlock* tableView() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MarkdownTheme m_theme;
    MarkdownTextBlock* m_view = nullptr;
    WheelForwardingHorizontalScrollView* m_scroll = nullptr;
};
