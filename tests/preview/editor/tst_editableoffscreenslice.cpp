#include "preview/editor/EditableTextFilePreview.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

// Where a slice of a text going in off screen ends, read from memory in which everything before the
// slice's start cannot be read at all: a slice that looks there ends the test.
class TestEditableOffScreenSlice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slice_readsNothingBeforeItsStart_data();
    void slice_readsNothingBeforeItsStart();
};

namespace {

// `before` then `text` in memory of their own, with the pages holding `before` made unreadable.
class GuardedText
{
public:
    GuardedText(const QString& before, const QString& text)
    {
        const qsizetype page = sysconf(_SC_PAGESIZE);
        m_guarded = size_t(before.size()) * sizeof(char16_t);
        Q_ASSERT(m_guarded % size_t(page) == 0);
        m_bytes = m_guarded + size_t(text.size()) * sizeof(char16_t);
        m_memory = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        auto* chars = static_cast<char16_t*>(m_memory);
        std::copy_n(reinterpret_cast<const char16_t*>(before.utf16()), before.size(), chars);
        std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), chars + before.size());
        mprotect(m_memory, m_guarded, PROT_NONE);
        m_view = QStringView(chars, before.size() + text.size());
    }
    ~GuardedText() { munmap(m_memory, m_bytes); }
    Q_DISABLE_COPY_MOVE(GuardedText)
    QStringView view() const { return m_view; }

private:
    void* m_memory = nullptr;
    size_t m_bytes = 0;
    size_t m_guarded = 0;
    QStringView m_view;
};

QString repeated(const QString& piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

} // namespace

void TestEditableOffScreenSlice::slice_readsNothingBeforeItsStart_data()
{
    QTest::addColumn<QString>("text");
    // Where the slice ends, from its start.
    QTest::addColumn<qsizetype>("expected");
    const qsizetype n = EditableTextFilePreview::offScreenSliceChars;
    const QString json = QStringLiteral("{\"key\":[1,2,3],\"s\":\"text\"},");
    QTest::newRow("one line") << repeated(json, 3 * n) << n;
    QTest::newRow("one line, a surrogate pair across the end")
        << repeated(json, n - 1) + QStringLiteral("\U0001F600") + repeated(json, n) << n - 1;
    QTest::newRow("a line break in the slice's second half")
        << repeated(json, n - 100) + QLatin1Char('\n') + repeated(json, n) << n - 99;
    QTest::newRow("a line break in its first half only")
        << repeated(json, 100) + QLatin1Char('\n') + repeated(json, 2 * n) << n;
    QTest::newRow("many short lines") << repeated(QStringLiteral("a\n"), 2 * n)
                                      << qsizetype(2 * EditableTextFilePreview::offScreenSliceLines);
    QTest::newRow("the last slice") << repeated(json, n / 2) << n / 2;
}

void TestEditableOffScreenSlice::slice_readsNothingBeforeItsStart()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    // What went in before: lines, whose line breaks a search from the slice's end would find.
    const qsizetype page = sysconf(_SC_PAGESIZE);
    const QString before = repeated(QStringLiteral("x\n"), 8 * page / qsizetype(sizeof(char16_t)));
    const GuardedText guarded(before, text);
    const qsizetype offset = before.size();
    QCOMPARE(EditableTextFilePreview::offScreenSliceEnd(guarded.view(), offset) - offset, expected);
}

QTEST_MAIN(TestEditableOffScreenSlice)
#include "tst_editableoffscreenslice.moc"
