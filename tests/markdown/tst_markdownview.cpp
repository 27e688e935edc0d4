/*
 * Checks which link URLs may open. Only http, https and mailto with the expected shape pass
 * MarkdownLinks::isOpenable, and MarkdownView::activateLink hands an openable URL to the installed
 * opener exactly once and drops the others.
 */
#include "markdown/MarkdownLinks.h"
#include "markdown/MarkdownView.h"

#include <QTest>

class TestMarkdownView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void links_data();
    void links();
};

void TestMarkdownView::links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << "http://example.com/a" << true;
    QTest::newRow("https") << "https://example.com" << true;
    QTest::newRow("mailto") << "mailto:a@b.c" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("app scheme") << "kavri://open?x" << false;
    QTest::newRow("relative") << "docs/readme.md" << false;
    // The scheme is allowed, but a URL with no host is still refused.
    QTest::newRow("http without host") << "http:foo" << false;
}

void TestMarkdownView::links()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    QCOMPARE(MarkdownLinks::isOpenable(QUrl(url)), opens);
    MarkdownView view(MarkdownTheme::reply());
    QList<QUrl> opened;
    // The recording lambda replaces the real opener, so activating a link only appends it to
    // opened.
    view.setLinkOpener([&](const QUrl& u) { opened << u; });
    view.activateLink(QUrl(url));
    QCOMPARE(opened.size(), opens ? 1 : 0);
}

QTEST_MAIN(TestMarkdownView)
#include "tst_markdownview.moc"
