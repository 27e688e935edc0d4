// Renders Markdown with our renderer and with QTextDocument::setMarkdown side by side, on a generated
// 1 MB changelog and on a real document (the repository's own documentation, README and docs/, joined and
// repeated to 1 MB; --file=PATH takes another, such as a long changelog), then streams a
// reply through the incremental path and compares the cost of late deltas with early ones, then opens the
// 1 MB generated changelog (few tables, as real ones) in the Markdown file view, handed its text as the
// file's document hands it (read before the clock starts), until it is painted (against
// the same text through QTextBrowser::setMarkdown) and lays it out again after a width change of one bucket;
// the same for a 100 KB file. The file view builds only what is in view (and near it): the time until that is
// built and painted is set against Qt's browser until it has painted the same text, and the longest stall of
// the event loop while it opens and while it lays out again is measured too. Last, a 1 MB file of one
// paragraph without a space, the text layout's worst case, until what is in view is built. Then a links
// page of one list of 10,000 and of 20,000 items (about 80 bytes each) in the file view: the longest turn
// of the event loop and the time until what is in view is shown; and the longest list a reply shows (its
// first 64 KB) set at once in a reply's view. --list-only prints these alone.
// Memory: the resident size each 1 MB file adds once shown in the file view, over what the same text
// adds in a plain text editor, per MB of the file, each side read in a fresh process of its own (this
// program started again with --resident); then the same once each side was read to its end, a page at
// a time as a reader scrolls, every page painted. The readings are the resident size as the system counts it,
// with the allocator set up as the application sets it: nothing is handed back to the system that the
// application would not hand back itself.
// The render figures time our parse and build against Qt's importer alike: until the document is
// made, neither side's tearing it down counted.
// Prints its figures last, one per line.

#include "EventWait.h"
#include "ResidentMemory.h"
#include "StallMeter.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownDocumentView.h"
#include "markdown/MarkdownParser.h"
#include "markdown/MarkdownPieceColumn.h"
#include "markdown/MarkdownTheme.h"
#include "markdown/StreamingMarkdownRepair.h"
#include "platform/HeapPolicy.h"
#include "preview/editor/MarkdownView.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One release of a changelog, shaped as real ones are: a heading, now and then a paragraph, lists of
// changes with inline code, links and emphasis, a code block or a quote every few releases, and a
// table only every fortieth release. A changelog or a README holds a few tables, not one per section:
// Qt's importer is very slow on tables, so a table in every section made it look far slower than it is
// on the documents people open.
QString release(int i)
{
    QString s = QStringLiteral("## [%1.%2.%3] - 2026-%4-%5\n\n")
                    .arg(i / 100)
                    .arg(i / 10 % 10)
                    .arg(i % 10)
                    .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    if (i % 3 == 0)
        s +=
            QStringLiteral("This release reworks how *settings* are stored and read; see the "
                           "[migration notes](https://example.com/migrate/%1) before you upgrade. It goes "
                           "on for a while so that it wraps over several lines in a normal column width.\n\n")
                .arg(i);
    s += QStringLiteral("### Added\n\n"
                        "- A `--dry-run` option for `sync` ([#%1](https://example.com/issues/%1))\n"
                        "- **Export** of the report as CSV, with the column order kept as shown on screen\n"
                        "- Support for nested configuration files:\n"
                        "  - `include` entries are read relative to the file that names them\n"
                        "  - a cycle of includes is reported instead of looping\n\n")
             .arg(1000 + i);
    s += QStringLiteral("### Fixed\n\n"
                        "- The progress bar no longer jumps back when a file is skipped (#%1)\n"
                        "- Paths with spaces in `PATH` are found again\n"
                        "- A crash when the cache folder is read-only\n\n")
             .arg(2000 + i);
    if (i % 5 == 0)
        s += QStringLiteral("### Changed\n\nThe default limit is now %1:\n\n```toml\n[sync]\nlimit = %1  # "
                            "was 100\nretries = 3\n```\n\n")
                 .arg(100 + i);
    if (i % 7 == 0)
        s += QStringLiteral("> **Note:** this version needs a rebuild of the index after upgrading.\n\n");
    if (i % 40 == 0)
        s += QStringLiteral(
                 "| Platform | Status | Notes |\n|:---------|:------:|-------|\n| Linux | supported | "
                 "x86-64, arm64 |\n| BSD | %1 | *community* |\n\n")
                 .arg(i % 80 == 0 ? QStringLiteral("best effort") : QStringLiteral("untested"));
    return s;
}

// The repository's own documentation (README.md, then docs/ in name order), joined and read again from
// its start until the text is at least `minimumLength` characters long; the file at `path` instead when
// one is given. Empty when there is none to read.
QString realDocument(const QString& path, qsizetype minimumLength)
{
    QStringList paths;
    if (!path.isEmpty()) {
        paths << path;
    } else {
        const QDir source(QStringLiteral(KAVRI_SOURCE_DIR));
        paths << source.filePath(QStringLiteral("README.md"));
        for (const QString& name : QDir(source.filePath(QStringLiteral("docs")))
                                       .entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
            paths << source.filePath(QStringLiteral("docs/") + name);
    }
    QString joined;
    for (const QString& each : std::as_const(paths)) {
        QFile file(each);
        if (file.open(QIODevice::ReadOnly))
            joined += QString::fromUtf8(file.readAll()) + QStringLiteral("\n\n");
    }
    if (joined.isEmpty() || !path.isEmpty())
        return joined;
    QString text;
    while (text.size() < minimumLength)
        text += joined;
    return text;
}

// A closed view's pieces are deleted on a later turn; deletions posted outside any event loop (as the
// bench's own code is) are sent by hand.
void waitUntilGone(QApplication& app, const QPointer<MarkdownPieceColumn>& document)
{
    (void)app;
    EventWait::until(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return document.isNull();
        },
        60000, 5);
}

// Scrolls `area` from its top to its end a page at a time, as a reader pages through, each page's
// building (`building`) done and the page painted. The end moves on while pieces are measured.
void readToEnd(QAbstractScrollArea& area, const std::function<bool()>& building)
{
    QScrollBar* bar = area.verticalScrollBar();
    const auto settle = [&] {
        EventWait::until([&] { return !building(); }, 60000, 5);
        QCoreApplication::processEvents();
        area.viewport()->repaint();
    };
    settle();
    int stuck = 0;
    for (int page = 0; page < 100000 && stuck < 3; ++page) {
        const int before = bar->value();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        settle();
        stuck = bar->value() == before ? stuck + 1 : 0;
    }
}

// The file's text as UTF-8, as its document reads it.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Opens `path`, whose text is `text`, in a file view of `pane`'s size (into `view`) and runs the loop
// until what is in view is built and painted. Returns the longest stall on the way; `untilMs` takes the
// time until then.
double openUntilBuilt(const QString& path, const QString& text, const QSize& pane,
                      std::unique_ptr<MarkdownView>& view, double& untilMs)
{
    QElapsedTimer t;
    return StallMeter::longestStallMs(
        [&] {
            t.start();
            view = std::make_unique<MarkdownView>(QUrl::fromLocalFile(path), nullptr);
            view->resize(pane);
            view->show();
            view->setText(text);
        },
        [&] {
            if (view->isRendering() || view->isBuilding())
                return false;
            view->repaint();
            untilMs = t.nsecsElapsed() / 1e6;
            return true;
        },
        50);
}

struct ViewFigures
{
    double untilPainted = 0;
    double peerUntilPainted = 0;
    double untilBuiltInView = 0; // until what is in view is built and painted
    double longestStallOpen = 0;
    double relayoutUntilPainted = 0;
    double longestStallRelayout = 0;
    double close = 0;
};

// Opens `path` in the file view until painted, then again until what is in view is built and painted
// (measuring the stalls), lays it out one bucket narrower, and opens the same text in Qt's browser until
// painted.
ViewFigures openInView(QApplication& app, const QString& path, const QSize& pane)
{
    ViewFigures f;
    // The view is handed the text its file's document read.
    const QString text = readText(path);
    {
        QElapsedTimer t;
        t.start();
        MarkdownView view(QUrl::fromLocalFile(path), nullptr);
        view.resize(pane);
        view.show();
        view.setText(text);
        while (view.isRendering())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        app.processEvents();
        view.repaint();
        f.untilPainted = t.nsecsElapsed() / 1e6;
    }
    {
        std::unique_ptr<MarkdownView> view;
        f.longestStallOpen = openUntilBuilt(path, text, pane, view, f.untilBuiltInView);
        QElapsedTimer t;
        const int passes = view->layoutPasses();
        f.longestStallRelayout = StallMeter::longestStallMs(
            [&] {
                t.start();
                view->resize(pane.width() - 16, pane.height());
                app.processEvents();
                view->repaint();
                f.relayoutUntilPainted = t.nsecsElapsed() / 1e6;
            },
            [&] { return !view->isBuilding(); }, 50);
        std::printf("view: %d pieces, %d layout passes to open, %d for the narrower width\n",
                    int(view->document()->segments().size()), passes, view->layoutPasses() - passes);
        QPointer<MarkdownPieceColumn> document = view->document();
        t.restart();
        view.reset();
        f.close = t.nsecsElapsed() / 1e6;
        // Its pieces are deleted on idle turns: done before anything else is measured.
        waitUntilGone(app, document);
    }
    {
        QElapsedTimer t;
        t.start();
        QTextBrowser browser;
        browser.setMarkdown(text);
        browser.resize(pane);
        browser.show();
        app.processEvents();
        browser.repaint();
        f.peerUntilPainted = t.nsecsElapsed() / 1e6;
    }
    return f;
}

// Opens `path` in the file view and measures the longest stall until what is in view is built, then
// closes it and waits until its pieces are gone.
double longestStallUntilBuilt(QApplication& app, const QString& path, const QSize& pane)
{
    const QString text = readText(path);
    std::unique_ptr<MarkdownView> view;
    const double stall = StallMeter::longestStallMs(
        [&] {
            view = std::make_unique<MarkdownView>(QUrl::fromLocalFile(path), nullptr);
            view->resize(pane);
            view->show();
            view->setText(text);
        },
        [&] { return !view->isRendering() && !view->isBuilding(); }, 50);
    QPointer<MarkdownPieceColumn> document = view->document();
    view.reset();
    waitUntilGone(app, document);
    return stall;
}

// A links page of one list of `items` items, as a bookmarks export or an awesome-list is.
QString linksList(int items)
{
    QString s = QStringLiteral("# Links\n\n");
    for (int i = 0; i < items; ++i)
        s += QStringLiteral(
                 "- [Page %1 of the collection](https://example.com/pages/%1) - a short note on it\n")
                 .arg(i);
    return s;
}

struct ListFigures
{
    double longestStall = 0;
    double untilShown = 0;
};

// Opens a list of `items` items in the file view until what is in view is built and painted, measuring
// the longest stall of the event loop on the way.
ListFigures openLongList(QApplication& app, const QString& path, int items, const QSize& pane)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {-1, -1};
        f.write(linksList(items).toUtf8());
    }
    const QString text = readText(path);
    ListFigures f;
    std::unique_ptr<MarkdownView> view;
    f.longestStall = openUntilBuilt(path, text, pane, view, f.untilShown);
    std::printf("list of %d items: %d pieces, %d built\n", items, int(view->document()->segments().size()),
                view->document()->builtCount());
    QPointer<MarkdownPieceColumn> document = view->document();
    view.reset();
    waitUntilGone(app, document);
    return f;
}

double median(std::vector<double> v);

// The longest list a reply shows (its head of LongTextCut::shownChars) set at once in a reply's view and
// measured for the transcript's column, as a reply read from history is: the median of five.
double replyListMs(int items)
{
    const QString text = linksList(items).left(64 * 1024);
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        MarkdownDocumentView view(MarkdownTheme::reply());
        view.resize(640, 400);
        QElapsedTimer t;
        t.start();
        view.setMarkdown(text);
        view.heightForWidth(640);
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// The figures of the long lists, printed last.
void printListFigures(QApplication& app, const QSize& pane)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LINKS.md"));
    const ListFigures tenThousand = openLongList(app, path, 10000, pane);
    const ListFigures twentyThousand = openLongList(app, path, 20000, pane);
    const double reply = replyListMs(10000);
    std::printf("ms longest_stall_open_list_10000_items %.1f\n", tenThousand.longestStall);
    std::printf("ms open_list_10000_items_until_shown %.1f\n", tenThousand.untilShown);
    std::printf("ms longest_stall_open_list_20000_items %.1f\n", twentyThousand.longestStall);
    std::printf("ms open_list_20000_items_until_shown %.1f\n", twentyThousand.untilShown);
    std::printf("ms reply_64kb_list_set_at_once %.1f\n", reply);
}

// What showing the file at `path` adds to this (fresh) process, in MB: in the file view ("view") until
// what is in view is built and painted, or in a plain text editor ("plain"), the file read either way;
// with "-read" after the side's name, once the view was read to its end.
double residentHere(QApplication& app, QString side, const QString& path, const QSize& pane)
{
    const bool readThrough = side.endsWith(QLatin1String("-read"));
    if (readThrough)
        side.chop(5);
    for (int i = 0; i < 10; ++i)
        app.processEvents();
    const double before = residentMB();
    if (side == QLatin1String("plain")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        QPlainTextEdit editor;
        editor.setPlainText(QString::fromUtf8(file.readAll()));
        editor.resize(pane);
        editor.show();
        app.processEvents();
        editor.repaint();
        if (readThrough)
            readToEnd(editor, [] { return false; });
        return residentMB() - before;
    }
    MarkdownView view(QUrl::fromLocalFile(path), nullptr);
    view.resize(pane);
    view.show();
    view.setText(readText(path));
    EventWait::until([&] { return !view.isRendering() && !view.isBuilding(); }, 60000, 5);
    view.repaint();
    if (readThrough)
        readToEnd(*view.scrollArea(), [&] { return view.isBuilding(); });
    return residentMB() - before;
}

double residentInChild(const QString& side, const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--resident"), side, path});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    bool ok = false;
    const double mb = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? mb : -1;
}

// What the file shown in the file view adds, less what the same text adds in a plain text editor, in MB:
// each side in a fresh process of its own (the heap a reading starts from is then the same on both
// sides, not what earlier work happened to leave free), the median of `pairs` pairs taken in turns.
// `read` reads each side to its end first.
double residentOverPlainText(const QString& path, int pairs, bool read = false)
{
    const QString viewSide = read ? QStringLiteral("view-read") : QStringLiteral("view");
    const QString plainSide = read ? QStringLiteral("plain-read") : QStringLiteral("plain");
    std::vector<double> differences;
    for (int pair = 0; pair < pairs; ++pair) {
        const bool viewFirst = pair % 2 == 1;
        const double first = residentInChild(viewFirst ? viewSide : plainSide, path);
        const double second = residentInChild(viewFirst ? plainSide : viewSide, path);
        const double view = viewFirst ? first : second;
        const double plain = viewFirst ? second : first;
        std::printf("resident%s: %s as plain text %.1f MB, in the file view %.1f MB\n",
                    read ? " (read to the end)" : "", qPrintable(QFileInfo(path).fileName()), plain, view);
        if (view >= 0 && plain >= 0)
            differences.push_back(view - plain);
    }
    return differences.empty() ? -1 : median(differences);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::apply();
    QApplication app(argc, argv);
    const QSize pane(720, 800); // the column (660) follows the width
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--resident")) {
        const double mb = residentHere(app, app.arguments().at(2), app.arguments().at(3), pane);
        std::printf("%.2f\n", mb);
        return mb < 0 ? 1 : 0;
    }

    if (app.arguments().contains(QStringLiteral("--list-only"))) {
        printListFigures(app, pane);
        return 0;
    }

    // --kb=N makes the generated text N KB instead of 1 MB (for profiling; the figures' names stay).
    qsizetype size = 1024 * 1024;
    for (const QString& argument : app.arguments())
        if (argument.startsWith(QStringLiteral("--kb=")))
            size = argument.mid(5).toLongLong() * 1024;
    QString doc;
    for (int i = 0; doc.size() < size; ++i)
        doc += release(i);
    QString realPath;
    for (const QString& argument : app.arguments())
        if (argument.startsWith(QStringLiteral("--file=")))
            realPath = argument.mid(7);
    const QString real = realDocument(realPath, size);
    if (real.isEmpty()) {
        std::fprintf(stderr, "no real document to read\n");
        return 1;
    }
    std::printf("real document: %s, %.2f MB\n",
                realPath.isEmpty() ? "the repository's documentation" : qPrintable(realPath),
                real.toUtf8().size() / 1e6);

    // Side by side, the same number of runs on each side, alternating, so a slow moment of this shared
    // machine falls on both; the medians are compared.
    const bool streamOnly = app.arguments().contains(QStringLiteral("--stream-only"));
    const bool openOnly =
        app.arguments().contains(QStringLiteral("--open-only")); // the file view's figures only
    constexpr int renderRuns = 5;
    // Parse and build with our renderer against Qt's importer, the medians of `renderRuns` each.
    const auto render = [&](const QString& text, const char* what) {
        std::vector<double> oursRuns, qtRuns;
        for (int run = 0; run < renderRuns && !streamOnly && !openOnly; ++run) {
            QElapsedTimer t;
            t.start();
            const auto blocks = MarkdownParser::parse(text);
            const MarkdownDocumentBuilder builder(MarkdownTheme::fileView(), app.palette());
            const auto segments = builder.build(blocks);
            oursRuns.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            auto qtDoc = std::make_unique<QTextDocument>();
            qtDoc->setMarkdown(text);
            qtRuns.push_back(t.nsecsElapsed() / 1e6);
            qtDoc.reset();
            std::printf("%s run %d: %zu segments; ours %.1f ms, Qt %.1f ms\n", what, run, segments.size(),
                        oursRuns.back(), qtRuns.back());
        }
        return std::pair{median(oursRuns), median(qtRuns)};
    };
    const auto [ours, qt] = render(doc, "generated");
    const auto [oursReal, qtReal] = render(real, "real");

    // A 20 KB reply with two code blocks in 400 deltas.
    QString reply;
    int paragraph = 0;
    while (reply.size() < 20 * 1024) {
        if (paragraph == 8 || paragraph == 20)
            reply += QStringLiteral("```swift\nlet value = compute(%1) // result\nprint(value)\n```\n\n")
                         .arg(paragraph);
        reply +=
            QStringLiteral("Paragraph %1 explains a step with **bold**, `code` and a [link](https://e.com). "
                           "It is long enough to wrap a few times in the transcript column.\n\n")
                .arg(paragraph);
        ++paragraph;
    }
    reply.truncate(20 * 1024);
    MarkdownDocumentView view(MarkdownTheme::reply());
    view.resize(640, 400);
    view.show();
    const int deltas = openOnly ? 200 : 400;
    std::vector<double> times;
    for (int d = 1; d <= deltas; ++d) {
        const QString text = reply.left(qsizetype(reply.size()) * d / deltas);
        QElapsedTimer t;
        t.start();
        view.setMarkdown(repairStreamingMarkdown(text));
        view.heightForWidth(640); // the layout pass the transcript makes for each delta
        times.push_back(t.nsecsElapsed() / 1e6);
        app.processEvents();
    }
    const double first = median(std::vector<double>(times.begin(), times.begin() + 100));
    const double last = median(std::vector<double>(times.end() - 100, times.end()));

    // The file view: the same 1 MB text on disk, and its first 100 KB.
    QTemporaryDir dir;
    const QString readme = dir.filePath(QStringLiteral("README.md"));
    const QString small = dir.filePath(QStringLiteral("SMALL.md"));
    const QString realFile = dir.filePath(QStringLiteral("REAL.md"));
    for (const auto& [path, text] :
         {std::pair{readme, doc}, std::pair{small, doc.left(100 * 1024)}, std::pair{realFile, real}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(text.toUtf8());
    }
    const ViewFigures large = openInView(app, readme, pane);
    const ViewFigures hundred = openInView(app, small, pane);
    constexpr int residentPairs = 3;
    const double overPlain = residentOverPlainText(readme, residentPairs);
    const double overPlainReal = residentOverPlainText(realFile, residentPairs);
    const double overPlainRead = residentOverPlainText(readme, residentPairs, true);
    const double overPlainRealRead = residentOverPlainText(realFile, residentPairs, true);
    const double docMB = doc.toUtf8().size() / double(1 << 20);
    const double realMB = real.toUtf8().size() / double(1 << 20);
    std::printf("closing a built view: 1 MB %.1f ms, 100 KB %.1f ms\n", large.close, hundred.close);
    // The text layout's worst case: a megabyte of one paragraph with no space in it.
    const QString single = dir.filePath(QStringLiteral("SINGLE.md"));
    {
        QFile f(single);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("[x](" + QByteArray(1'000'000, 'a'));
    }
    const double singleStall = longestStallUntilBuilt(app, single, pane);

    std::printf("goal: mb rss_per_mb_real_markdown_over_plain_text <= 20 (and the generated one, and both "
                "read to the end)\n");
    std::printf("goal: ratio build_100kb_vs_qtextbrowser <= 1.5 (until what is in view is built and painted, "
                "on both sides)\n");
    std::printf("(render: medians of %d runs on each side)\n", renderRuns);
    std::printf("ratio render_1mb_vs_qt_setmarkdown %.3f\n", ours / qt);
    std::printf("ratio render_real_vs_qt_setmarkdown %.3f\n", oursReal / qtReal);
    std::printf("ratio stream_last100_vs_first100_deltas %.3f\n", last / first);
    std::printf("ms render_1mb_ours %.1f\n", ours);
    std::printf("ms render_1mb_qt_setmarkdown %.1f\n", qt);
    std::printf("ms render_real_ours %.1f\n", oursReal);
    std::printf("ms render_real_qt_setmarkdown %.1f\n", qtReal);
    std::printf("ms stream_delta_median_first100 %.3f\n", first);
    std::printf("ms stream_delta_median_last100 %.3f\n", last);
    std::printf("ms open_1mb_view_until_painted %.1f\n", large.untilPainted);
    std::printf("ms open_1mb_qt_textbrowser_until_painted %.1f\n", large.peerUntilPainted);
    std::printf("ms relayout_1mb_one_bucket_narrower %.1f\n", large.relayoutUntilPainted);
    std::printf("ms longest_stall_open_1mb %.1f\n", large.longestStallOpen);
    std::printf("ms open_1mb_until_built_in_view %.1f\n", large.untilBuiltInView);
    std::printf("ms longest_stall_relayout_1mb %.1f\n", large.longestStallRelayout);
    std::printf("ms open_100kb_view_until_painted %.1f\n", hundred.untilPainted);
    std::printf("ms open_100kb_qt_textbrowser_until_painted %.1f\n", hundred.peerUntilPainted);
    std::printf("ms relayout_100kb_one_bucket_narrower %.1f\n", hundred.relayoutUntilPainted);
    std::printf("ms longest_stall_open_100kb %.1f\n", hundred.longestStallOpen);
    std::printf("ms open_100kb_until_built_in_view %.1f\n", hundred.untilBuiltInView);
    std::printf("ms longest_stall_relayout_100kb %.1f\n", hundred.longestStallRelayout);
    std::printf("ms longest_stall_open_1mb_single_paragraph %.1f\n", singleStall);
    std::printf("ratio open_1mb_vs_qt_setmarkdown %.3f\n", large.untilPainted / large.peerUntilPainted);
    std::printf("ratio open_100kb_vs_qt_setmarkdown %.3f\n", hundred.untilPainted / hundred.peerUntilPainted);
    std::printf("ratio build_100kb_vs_qtextbrowser %.3f\n",
                hundred.untilBuiltInView / hundred.peerUntilPainted);
    std::printf("mb rss_open_1mb_markdown_over_plain_text %.1f\n", overPlain);
    std::printf("mb rss_open_real_markdown_over_plain_text %.1f\n", overPlainReal);
    std::printf("mb rss_per_mb_generated_markdown_over_plain_text %.1f\n", overPlain / docMB);
    std::printf("mb rss_per_mb_real_markdown_over_plain_text %.1f\n", overPlainReal / realMB);
    std::printf("mb rss_open_1mb_markdown_read_to_end_over_plain_text %.1f\n", overPlainRead);
    std::printf("mb rss_open_real_markdown_read_to_end_over_plain_text %.1f\n", overPlainRealRead);
    std::printf("mb rss_per_mb_generated_markdown_read_to_end_over_plain_text %.1f\n", overPlainRead / docMB);
    std::printf("mb rss_per_mb_real_markdown_read_to_end_over_plain_text %.1f\n", overPlainRealRead / realMB);
    printListFigures(app, pane);
    return 0;
}
