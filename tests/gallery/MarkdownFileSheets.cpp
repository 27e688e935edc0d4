// The Markdown file view with a README of every block the file theme styles: headings 1-4, a quote,
// code with and without a language, a wide table, a task list and a rule; at a wide pane (the column
// stops at 780 px) and at a narrow one (the table and the long code line scroll sideways); and a long
// file of that README many times over at its top, its middle and its end.

#include "Gallery.h"

#include "platform/AppSettings.h"
#include "preview/editor/MarkdownView.h"
#include "stores/WorkspaceStore.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const char* readme = R"md(# Kavri Notes

A small tool for keeping **project notes** next to the code. It reads *plain Markdown*, shows
`inline code` in the monospaced face and links such as [the changelog](https://example.com/changes).

## Getting started

> Notes are plain files: anything that edits text can edit them.
> Nothing is uploaded anywhere.

### Install

```bash
sudo apt install kavri-notes   # a very long comment that keeps going so that the line has to scroll sideways
kavri-notes --init ~/notes
```

    plain indented code without a language

#### Options

| Option | Default | Meaning | A long column heading that makes the table wider than the column |
|:-------|:-------:|--------:|-------------------------------------------------------------------|
| `--init` | off | Creates the folder | Only once |
| `--sync` | on | Keeps notes in step | Runs after every save, in the background |
| `--theme` | system | Light or dark | Follows the desktop |

## Roadmap

- [x] Render headings and quotes
- [ ] Export to PDF
- Ordinary bullet
  1. First step
  2. Second step

---

Last paragraph after the rule.
)md";

void renderFileView(const QString& name, int width, int height)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("README.md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(readme);
    file.close();
    MarkdownView view(QUrl::fromLocalFile(path), nullptr);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    QSignalSpy rendered(&view, &MarkdownView::rendered);
    view.resize(width, height);
    view.show();
    view.setText(QString::fromUtf8(readme));
    if (!rendered.wait(10000))
        qWarning("the README was not rendered");
    QCoreApplication::processEvents();
    Gallery::save(&view, name, 1.5);
}

// The long file scrolled to `fraction` of its range, once what lands in view is built.
void renderLongFile(const QString& name, double fraction)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LONG.md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (int i = 0; i < 60; ++i)
        file.write(readme);
    file.close();
    MarkdownView view(QUrl::fromLocalFile(path), nullptr);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    QSignalSpy rendered(&view, &MarkdownView::rendered);
    view.resize(820, 1100);
    view.show();
    view.setText(QString::fromUtf8(QByteArray(readme).repeated(60)));
    if (!rendered.wait(10000))
        qWarning("the long file was not rendered");
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    bar->setValue(int(bar->maximum() * fraction));
    for (int i = 0; i < 20 || view.isBuilding(); ++i)
        QCoreApplication::processEvents();
    Gallery::save(&view, name, 1.0);
}

Gallery::Sheet longSheet([] {
    renderLongFile(QStringLiteral("markdown-file-long-top"), 0);
    renderLongFile(QStringLiteral("markdown-file-long-middle"), 0.5);
    renderLongFile(QStringLiteral("markdown-file-long-end"), 1);
});

Gallery::Sheet sheet([] {
    renderFileView(QStringLiteral("markdown-file-wide"), 980, 1500);
    renderFileView(QStringLiteral("markdown-file-narrow"), 520, 1700);
});

} // namespace
