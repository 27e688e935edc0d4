#pragma once

#include "markdown/IncrementalMarkdown.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownPieceFactory.h"
#include "markdown/MarkdownTheme.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

// A rendered Markdown text that grows as it streams in: selectable prose, code blocks and tables
// scrolling sideways, links opened only for http, https and mailto. Used for assistant reply prose
// (`MarkdownTheme::reply()`) and wherever a short text is shown whole.
//
// `setMarkdown` is incremental: pieces showing blocks before the first changed one keep their documents
// and widgets (by index); only the tail is rebuilt, so a streamed reply costs the same per delta whatever
// its length. A list streaming in at the end keeps the items before the one that changed. Callers coalesce
// rapid updates (at most one per frame). The view follows palette changes by building again. It takes the
// width it is given and is as tall as its content (height for width). A long file is shown by
// `MarkdownPieceColumn` instead, which builds only what is near the view.
class MarkdownDocumentView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownDocumentView)

public:
    explicit MarkdownDocumentView(const MarkdownTheme& theme, QWidget* parent = nullptr);
    ~MarkdownDocumentView() override;

    void setMarkdown(const QString& markdown);
    // What a screen reader calls each text piece, which Tab reaches to select its text (none: unnamed).
    void setTextPieceName(const QString& name) { m_textPieceName = name; }
    const QString& markdown() const { return m_model.text(); }
    const std::vector<MarkdownBlock>& blocks() const { return m_model.blocks(); }
    const MarkdownTheme& theme() const { return m_factory.theme(); }

    // The shown pieces and their widgets, in order.
    const std::vector<MarkdownSegment>& segments() const { return m_segments; }
    QWidget* segmentWidget(int index) const;

    // A click on a link: asks for it to be opened (linkActivated) when it is http, https or mailto;
    // anything else does nothing.
    void activateLink(const QUrl& url);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // An openable link was clicked; whoever shows the view opens it (MarkdownLinks::open).
    void linkActivated(const QUrl& url);

protected:
    void changeEvent(QEvent* event) override;

private:
    // `lastListBefore`: the last block before the update, when it was a list.
    void rebuildFrom(int firstChanged, const MarkdownBlock* lastListBefore);
    // How many of the first items of the list `segment` ends with are kept as drawn (0: none).
    int keptItems(const MarkdownSegment& segment, int firstChanged, const MarkdownBlock* before) const;
    void collapseMargins(size_t from);

    MarkdownPieceFactory m_factory;
    QString m_textPieceName;
    IncrementalMarkdown m_model;
    std::vector<MarkdownSegment> m_segments;
    // Each piece's widget, by index; a widget shares its document with its segment, so either may go first.
    std::vector<QWidget*> m_widgets;
    QVBoxLayout* m_layout = nullptr;
    bool m_rebuilding = false;
};
