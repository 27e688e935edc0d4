#include "preview/editor/SlicedTextCopy.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

SlicedTextCopy::SlicedTextCopy(QTextDocument* document, std::function<void(QString)> done, QObject* parent)
    : QObject(parent), m_document(document), m_done(std::move(done))
{
    m_text.reserve(document->characterCount());
    // A change before the part copied so far takes that part back to where the change begins; one after
    // it is read when the copy gets there. A position counts a line break as one character, as the
    // copy does, so the two stay in step.
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int) {
        if (from < m_position) {
            m_text.truncate(from);
            m_position = from;
        }
    });
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { copySlice(false); });
    m_timer.start();
}

void SlicedTextCopy::complete()
{
    if (m_copying)
        copySlice(true);
}

void SlicedTextCopy::copySlice(bool whole)
{
    if (!m_copying)
        return;
    if (!m_document) {
        m_copying = false;
        m_timer.stop();
        return;
    }
    ++m_slices;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlock(m_position);
    qsizetype read = 0;
    for (int lines = 1; block.isValid(); ++lines) {
        const int offset = m_position - block.position();
        const int lineLength = block.length() - 1;
        if (whole || lineLength <= sliceCharacters) {
            m_text += QStringView(block.text()).sliced(offset);
            read += lineLength - offset;
        } else {
            // A line longer than a slice is read a character at a time: its block's text is a copy of
            // all of it. A slice that ends inside it keeps its place there.
            const int count = std::min(lineLength - offset, int(sliceCharacters - read));
            const qsizetype at = m_text.size();
            m_text.resize(at + count);
            QChar* out = m_text.data() + at;
            for (int k = 0; k < count; ++k)
                out[k] = m_document->characterAt(m_position + k);
            read += count;
            if (offset + count < lineLength) {
                m_position += count;
                m_timer.start();
                return;
            }
        }
        const QTextBlock next = block.next();
        if (next.isValid())
            m_text += QLatin1Char('\n');
        m_position = block.position() + block.length();
        block = next;
        if (!whole && block.isValid() &&
            (read >= sliceCharacters ||
             (lines % checkEveryLines == 0 && double(clock.nsecsElapsed()) / 1e6 >= sliceBudgetMs))) {
            m_timer.start();
            return;
        }
    }
    m_copying = false;
    m_timer.stop();
    if (auto done = std::exchange(m_done, {}))
        done(std::exchange(m_text, QString()));
}
