// Rendered Markdown in the reply theme and the file-view theme: every construct, a long table, code with
// and without a language.

#include "Gallery.h"

#include "markdown/MarkdownDocumentView.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// One text covers all six heading levels, inline styles, a nested quote, nested bullet and task
// lists, an ordered list starting at 3, fenced and indented code, a wide table and an HTML block.
// Both themes render this same text.
const char* sample = R"md(# Heading one
## Heading two
### Heading three
#### Heading four
##### Heading five
###### Heading six

A paragraph with *emphasis*, **strong**, ***both***, ~~struck~~, `inline code`, a [link](https://example.com)
and an autolink www.example.com. A hard break follows  
this line. An image shows its alt text: ![diagram of the flow](flow.png). Raw <b>html</b> stays text.

> A block quote with **bold** text
> that spans two lines.
>
> > And a nested quote.

- First bullet
- Second bullet with a longer text that wraps onto a second line when the column is narrow enough
  - Nested bullet
    - Deeper bullet
- [ ] Open task
- [x] Done task

3. Third
4. Fourth
   1. Nested number

---

```swift
// Greets the user
let greeting = "Hello, \(name)!" // a very long line of code that keeps going so that it has to scroll sideways inside its block
for i in 0..<3 { print(i) }
```

    indented code without a language

| Left | Centre | Right | A long column heading that makes the table wide | Notes |
|:-----|:------:|------:|---------------------------------------------------|-------|
| a | b | 1 | some text | *italic* |
| c | d | 22 | more text in the cell | `code` |
| e | f | 333 | the last row | [link](https://example.com) |

<div onclick="alert(1)">An HTML block</div>

Final paragraph.
)md";

// The view sits in a page with 24 px margins and a trailing stretch, and the page is what gets
// saved.
void renderMarkdown(const MarkdownTheme& theme, const QString& name)
{
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* view = new MarkdownDocumentView(theme);
    view->setMarkdown(QString::fromUtf8(sample));
    layout->addWidget(view);
    layout->addStretch();
    page.resize(620, 400);
    page.show();
    // Showing at 620 wide first lets the layout run. The height is then the page's heightForWidth,
    // or, when that is not positive, the view's own height at 572 (620 less two 24 px margins)
    // plus 48 for the top and bottom margins.
    page.resize(620,
                page.heightForWidth(620) > 0 ? page.heightForWidth(620) : view->heightForWidth(572) + 48);
    Gallery::save(&page, name, 1.5);
}

// Each run of this sheet writes one picture per theme.
Gallery::Sheet sheet([] {
    renderMarkdown(MarkdownTheme::reply(), QStringLiteral("markdown-reply"));
    renderMarkdown(MarkdownTheme::fileView(), QStringLiteral("markdown-fileview"));
});

} // namespace
