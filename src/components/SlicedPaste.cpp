#include "components/SlicedPaste.h"

#include "platform/BackgroundTask.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

SlicedPaste::SlicedPaste(QPlainTextEdit* edit) : QObject(edit), m_edit(edit)
{
    // A timer rather than a posted call: the window's own timers and paints that fell due during a
    // slice run before the next one.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SlicedPaste::pasteSlice);
}

void SlicedPaste::followDocument()
{
    QTextDocument* document = m_edit->document();
    if (document == m_document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    connect(document, &QTextDocument::contentsChange, this, [this] {
        if (m_pasting && !m_inserting)
            finish(false);
    });
}

std::optional<QClipboard::Mode> SlicedPaste::otherProgramsClipboard(const QMimeData* source)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!source || !X11Clipboard::isAvailable() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    if (source == clipboard->mimeData(QClipboard::Clipboard) && !clipboard->ownsClipboard())
        return QClipboard::Clipboard;
    if (clipboard->supportsSelection() && source == clipboard->mimeData(QClipboard::Selection) &&
        !clipboard->ownsSelection())
        return QClipboard::Selection;
    return std::nullopt;
}

void SlicedPaste::fetchClipboard(QClipboard::Mode mode, std::function<void(const QString&)> paste)
{
    if (!m_edit)
        return;
    complete();
    followDocument();
    Fetch fetch = m_testFetch;
    if (!fetch) {
        // An owner that leaves a request unanswered this long has gone; Qt gives it as long.
        constexpr int answerLimitMs = 5000;
        const X11Clipboard::Selection selection = mode == QClipboard::Selection
                                                      ? X11Clipboard::Selection::primary
                                                      : X11Clipboard::Selection::clipboard;
        fetch = [selection](const std::atomic_bool& stop) {
            return X11Clipboard::readText(selection, answerLimitMs, stop);
        };
    }
    m_pasting = true;
    m_fetching = true;
    m_text.clear();
    m_wasReadOnly = m_edit->isReadOnly();
    m_edit->setReadOnly(true);
    const int generation = ++m_fetchGeneration;
    // The owner may be slow or stuck: a pool whose jobs are never waited for at exit.
    BackgroundTask::Options options = BackgroundTask::onDisk();
    m_fetchStop = std::make_shared<BackgroundTask::StopFlag>(false);
    options.stop = m_fetchStop;
    BackgroundTask::run(
        this, [fetch = std::move(fetch)](const BackgroundTask::StopFlag& stop) { return fetch(stop); },
        [this, generation, mode, paste = std::move(paste)](const X11Clipboard::Read& read) {
            if (generation != m_fetchGeneration || !m_fetching)
                return;
            std::optional<QString> text;
            if (read.outcome == X11Clipboard::Outcome::text) {
                text = read.text;
            } else if (read.outcome != X11Clipboard::Outcome::noAnswer) {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
                if (data && data->hasText())
                    text = data->text();
            }
            m_fetching = false;
            m_pasting = false;
            if (m_edit)
                m_edit->setReadOnly(m_wasReadOnly);
            if (text && m_edit)
                paste(*text);
            if (!m_pasting)
                Q_EMIT finished(text.has_value());
        },
        options);
}

void SlicedPaste::paste(const QString& text)
{
    if (!m_edit)
        return;
    complete();
    followDocument();
    QTextCursor cursor = m_edit->textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    if (text.size() <= atOnceLength && selected <= atOnceLength) {
        cursor.insertText(text);
        m_edit->setTextCursor(cursor);
        m_edit->ensureCursorVisible();
        return;
    }
    // The removal and every slice make one step of undo, of their own. A short selection goes at once,
    // a long one a slice per turn like the text.
    m_joinPrevious = false;
    m_start = cursor.selectionStart();
    m_position = cursor.selectionStart();
    m_removeTo = cursor.selectionStart();
    if (selected > atOnceLength) {
        m_removeTo = cursor.selectionEnd();
    } else if (selected > 0) {
        const QScopedValueRollback inserting(m_inserting, true);
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.endEditBlock();
        m_joinPrevious = true;
    }
    m_text = text;
    m_offset = 0;
    m_sliceLength = minimumSliceLength;
    m_pasting = true;
    m_wasReadOnly = m_edit->isReadOnly();
    m_edit->setReadOnly(true);
    m_timer.start();
}

void SlicedPaste::complete()
{
    while (m_pasting)
        pasteSlice();
}

void SlicedPaste::pasteSlice()
{
    if (!m_pasting)
        return;
    // Nothing to put in yet, and nothing to wait for here: the fetch is given up.
    if (m_fetching) {
        finish(false);
        return;
    }
    if (!m_edit || m_edit->document() != m_document) {
        finish(false);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextCursor cursor(m_edit->document());
    const QScopedValueRollback inserting(m_inserting, true);
    if (m_joinPrevious)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    m_joinPrevious = true;
    if (m_removeTo > m_position) {
        // The selection goes from its end, so the place the text goes in stays where it is.
        const int from = int(std::max<qsizetype>(m_position, m_removeTo - m_sliceLength));
        cursor.setPosition(m_removeTo);
        cursor.setPosition(from, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_removeTo = from;
    } else {
        qsizetype end = std::min(m_text.size(), m_offset + m_sliceLength);
        // Never split a surrogate pair or a "\r\n" between two slices.
        while (end < m_text.size() &&
               (m_text.at(end - 1).isHighSurrogate() || m_text.at(end - 1) == QLatin1Char('\r')))
            ++end;
        cursor.setPosition(m_position);
        cursor.insertText(QStringView(m_text).sliced(m_offset, end - m_offset).toString());
        m_position = cursor.position();
        m_offset = end;
    }
    cursor.endEditBlock();
    // At most twice or half the last length at a time, so one unusual slice does not swing it.
    const double tookMs = std::max(0.25, double(clock.nsecsElapsed()) / 1e6);
    m_sliceLength = std::clamp(qsizetype(double(m_sliceLength) * std::clamp(turnBudgetMs / tookMs, 0.5, 2.0)),
                               minimumSliceLength, maximumSliceLength);
    if (m_offset < m_text.size() || m_removeTo > m_position) {
        m_timer.start();
        return;
    }
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
    finish(true);
}

SlicedPaste::TextOnceDone SlicedPaste::textOnceDone() const
{
    if (!m_document)
        return {};
    const auto textBetween = [this](qsizetype from, qsizetype to) {
        QTextCursor cursor(m_document);
        cursor.setPosition(int(from));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    };
    const qsizetype end = m_document->characterCount() - 1;
    if (!m_pasting || m_fetching)
        return TextOnceDone{textBetween(0, end), {}, {}};
    // The text before the paste and after what it replaces are read from the edit; the pasted text is
    // the one held, whole, whatever part of it is in: walking the tens of megabytes already in took
    // seconds.
    return TextOnceDone{textBetween(0, std::min<qsizetype>(m_start, end)), m_text,
                        textBetween(std::clamp<qsizetype>(std::max(m_removeTo, m_position), 0, end), end)};
}

QString SlicedPaste::TextOnceDone::text() const
{
    // The edit breaks lines at "\r\n", "\r", the paragraph separator and its two frame marks.
    QString lines = pasted;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const char16_t lineBreak :
         {u'\r', char16_t(QChar::ParagraphSeparator), char16_t(0xFDD0), char16_t(0xFDD1)})
        lines.replace(QChar(lineBreak), QLatin1Char('\n'));
    QString done;
    done.reserve(before.size() + lines.size() + after.size());
    done += before;
    done += lines;
    done += after;
    return done;
}

qsizetype SlicedPaste::lineBreakCount(QStringView text)
{
    // A search for each rare break first: a count walks tens of megabytes several times slower.
    qsizetype breaks = text.count(QLatin1Char('\n'));
    if (text.contains(QLatin1Char('\r')))
        breaks += text.count(QLatin1Char('\r')) - text.count(QStringLiteral("\r\n"));
    for (const char16_t lineBreak :
         {char16_t(QChar::ParagraphSeparator), char16_t(0xFDD0), char16_t(0xFDD1)}) {
        if (text.contains(QChar(lineBreak)))
            breaks += text.count(QChar(lineBreak));
    }
    return breaks;
}

void SlicedPaste::finish(bool whole)
{
    m_timer.stop();
    m_pasting = false;
    if (std::exchange(m_fetching, false)) {
        ++m_fetchGeneration;
        m_fetchStop->store(true);
    }
    m_text.clear();
    if (m_edit)
        m_edit->setReadOnly(m_wasReadOnly);
    Q_EMIT finished(whole);
}
