/*
 * Shows a file read-only in a monospaced, unwrapped view, with a notice line above it that is
 * hidden by default. The constructor builds the widgets and calls reload. reload reads the file in
 * a background task and hands the text to the feeder. The feeder's completion callback sets the
 * loaded flag and emits loaded. A generation counter makes every read except the latest drop its
 * result.
 */
#include "preview/TextPreview.h"

#include "components/ThinScroller.h"
#include "platform/BackgroundTask.h"
#include "preview/PlainTextFeeder.h"
#include "files/TextFileIO.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TextPreview::TextPreview(const QUrl& url, QWidget* parent)
    : QWidget(parent), m_url(url), m_text(new QPlainTextEdit(this)), m_notice(new QLabel(this)),
      m_feeder(new PlainTextFeeder(m_text, this))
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
    m_text->document()->setDocumentMargin(12);
    // The thin overlay scrollers of the other text views, not the desktop style's bars with arrows.
    ThinScroller::overlay(m_text, Qt::Vertical);
    ThinScroller::overlay(m_text, Qt::Horizontal);
    layout->addWidget(m_text, 1);
    reload();
}

QString TextPreview::truncationText(qint64 shownBytes, qint64 fileSize)
{
    // The default QLocale formats both byte counts as readable sizes for the user's locale.
    const QLocale locale;
    return QStringLiteral("Showing the first %1 of %2; the rest is not shown.")
        .arg(locale.formattedDataSize(shownBytes), locale.formattedDataSize(fileSize));
}

void TextPreview::reload()
{
    // Example: two quick reloads take generations 1 and 2. If read 1 finishes last, its result
    // fails the check below and is dropped.
    const int generation = ++m_generation;
    // A URL that is not local falls back to its path component.
    const QString path = m_url.isLocalFile() ? m_url.toLocalFile() : m_url.path();
    BackgroundTask::run(
        this, [path] { return TextFileIO::readCapped(path, readCap); },
        [this, generation](const TextFileIO::CappedRead& read) {
            if (generation != m_generation)
                return;
            // A truncated read that yielded no text shows no notice, to match the empty view.
            if (read.truncated && !read.text.isEmpty()) {
                m_notice->setText(truncationText(read.shownBytes, read.fileSize));
                m_notice->show();
            } else {
                m_notice->hide();
            }
            m_feeder->fill(read.text, [this] {
                m_loaded = true;
                Q_EMIT loaded();
            });
        });
}

QString TextPreview::source() const
{
    return m_text->toPlainText();
}
