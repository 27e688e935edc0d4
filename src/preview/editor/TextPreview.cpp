#include "preview/editor/TextPreview.h"

#include "components/FocusFrame.h"
#include "components/ThinScroller.h"
#include "files/TextFileIO.h"
#include "platform/BackgroundTask.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace {

// Qt lays out a line whole, for painting as for the scroll range: one of millions of characters (a
// minified file, or the NUL bytes of a sparse one) would hold the window for seconds, and a screenful
// of lines of 16 K characters each still takes a few hundred milliseconds to lay out and paint, and one
// of a thousand still some tens (the view lays out the first and the last screenful when it is handed
// the text). Five hundred characters of the monospaced font are wider than any pane, so the cut shows
// nothing less at a glance.
constexpr qsizetype longestShownLine = TextPreview::longestShownLine;

} // namespace

QString TextPreview::withLongLinesBroken(QString text)
{
    qsizetype lineStart = 0;
    qsizetype i = 0;
    QString out;
    bool changed = false;
    while (i < text.size()) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd;
        if (end - lineStart > longestShownLine) {
            if (!changed) {
                out.reserve(text.size() + text.size() / longestShownLine + 1);
                out.append(QStringView(text).first(lineStart));
                changed = true;
            }
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme,
                                          QStringView(text).sliced(lineStart, end - lineStart));
            qsizetype piece = 0;
            while (end - lineStart - piece > longestShownLine) {
                graphemes.setPosition(piece + longestShownLine);
                if (!graphemes.isAtBoundary())
                    graphemes.toPreviousBoundary();
                qsizetype cut = graphemes.position();
                if (cut <= piece)
                    cut = piece + longestShownLine;
                out.append(QStringView(text).sliced(lineStart + piece, cut - piece));
                out.append(QLatin1Char('\n'));
                piece = cut;
            }
            out.append(QStringView(text).sliced(lineStart + piece, end - lineStart - piece));
        } else if (changed) {
            out.append(QStringView(text).sliced(lineStart, end - lineStart));
        }
        if (lineEnd < 0)
            break;
        if (changed)
            out.append(QLatin1Char('\n'));
        i = lineStart = lineEnd + 1;
    }
    return changed ? out : text;
}

TextPreview::TextPreview(const QUrl& url, QWidget* parent)
    : QWidget(parent), m_url(url), m_text(new QPlainTextEdit(this)), m_notice(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setFont(UiFont::system(12));
    m_notice->setContentsMargins(16, 6, 16, 6);
    TextStyle::setForegroundLevel(m_notice, AppPalette::ForegroundLevel::secondary);
    m_notice->hide();
    layout->addWidget(m_notice);

    m_text->setObjectName(QStringLiteral("TextPreviewText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(UiFont::monospaced(13));
    FocusFrame::install(m_text);
    m_text->document()->setDocumentMargin(12);
    // The thin overlay scrollers of the other text views, not the desktop style's bars with arrows.
    ThinScroller::overlay(m_text, Qt::Vertical);
    ThinScroller::overlay(m_text, Qt::Horizontal);
    layout->addWidget(m_text, 1);
    reload();
}

QString TextPreview::truncationText(qint64 shownBytes, qint64 fileSize)
{
    const QLocale locale;
    return QStringLiteral("Showing the first %1 of %2; the rest is not shown.")
        .arg(locale.formattedDataSize(shownBytes), locale.formattedDataSize(fileSize));
}

void TextPreview::reload()
{
    const int generation = ++m_generation;
    const QString path = m_url.isLocalFile() ? m_url.toLocalFile() : m_url.path();
    const QFont font = m_text->font();
    const qreal margin = m_text->document()->documentMargin();
    QThread* uiThread = thread();
    struct Shown
    {
        TextFileIO::CappedRead read;
        std::shared_ptr<QTextDocument> document;
    };
    BackgroundTask::run(
        this,
        [path, font, margin, uiThread] {
            Shown shown;
            shown.read = TextFileIO::readCapped(path, readCap);
            // A document without a layout yet lays nothing out while the text goes in.
            auto* document = new QTextDocument;
            document->setUndoRedoEnabled(false);
            document->setDefaultFont(font);
            document->setDocumentMargin(margin);
            document->setPlainText(withLongLinesBroken(std::exchange(shown.read.text, QString())));
            // The view gives every line an object to lay it out in when it takes the document. Made
            // there, the tens of thousands of lines of a capped read (a sparse file's NUL bytes come in
            // lines of `longestShownLine`) held the window for tens of milliseconds, most of it
            // faulting in fresh pages for them; made here, the view finds them and clears them only.
            for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
                block.layout();
            document->moveToThread(uiThread);
            shown.document =
                std::shared_ptr<QTextDocument>(document, [](QTextDocument* d) { d->deleteLater(); });
            return shown;
        },
        [this, generation](const Shown& shown) {
            if (generation != m_generation)
                return;
            if (shown.read.truncated && !shown.document->isEmpty()) {
                m_notice->setText(truncationText(shown.read.shownBytes, shown.read.fileSize));
                m_notice->show();
            } else {
                m_notice->hide();
            }
            QTextDocument* document = shown.document.get();
            document->setDocumentLayout(new QPlainTextDocumentLayout(document));
            m_text->setDocument(document);
            m_text->moveCursor(QTextCursor::Start);
            m_document = shown.document;
            m_loaded = true;
            Q_EMIT loaded();
        },
        BackgroundTask::onDisk(path));
}

QString TextPreview::source() const
{
    return m_text->toPlainText();
}
