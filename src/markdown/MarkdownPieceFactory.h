#pragma once

#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownTheme.h"

#include <QUrl>

#include <functional>

class QWidget;

// Makes the widget that shows one built piece of a Markdown text (selectable prose, a code block or a
// table scrolling sideways) and joins neighbouring pieces the way blocks inside one text document are
// joined: the space between two pieces is the larger of their margins, not the sum. Shared by the
// streaming view of a reply and the column of a long file, which differ only in which pieces exist when.
class MarkdownPieceFactory
{
public:
    using LinkHandler = std::function<void(const QUrl&)>;

    explicit MarkdownPieceFactory(const MarkdownTheme& theme) : m_theme(theme) {}

    const MarkdownTheme& theme() const { return m_theme; }

    // The widget showing `segment`, a child of `parent`; `width` is the width it will most likely get.
    // A click on a link in it goes to `onLink`.
    QWidget* makeWidget(const MarkdownSegment& segment, QWidget* parent, int width,
                        const LinkHandler& onLink) const;

    // The margin the piece leaves below itself.
    qreal bottomMargin(const MarkdownSegment& segment) const;
    // Gives up as much of the piece's own top margin as the piece above leaves below (`aboveBottom`);
    // true when its widget's height changed.
    bool collapseTop(const MarkdownSegment& segment, QWidget* widget, qreal aboveBottom) const;

private:
    qreal topMargin(const MarkdownSegment& segment) const;

    MarkdownTheme m_theme;
};
