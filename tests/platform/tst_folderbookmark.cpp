/*
 * Exercises FolderBookmark's round trip: create turns a local folder URL into bytes plus an error
 * text, and resolve turns those bytes back into a URL with a staleness flag, or gives nullopt.
 * Each test records a bookmark inside a fresh QTemporaryDir and then rearranges the file system
 * before resolving. The outcome shows what resolve does when the path holds the same folder, a
 * different folder, nothing, a file, or when the bytes cannot be decoded. create's failures are
 * checked against the system's own error wording.
 */
#include "platform/FolderBookmark.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFolderBookmark : public QObject
{
    Q_OBJECT

private slots:
    void resolve_findsTheRecordedFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ws"));
        QVERIFY(QDir().mkdir(folder));
        const FolderBookmark::Creation bookmark = FolderBookmark::create(QUrl::fromLocalFile(folder));
        // A Creation converts to bool for success, and a successful one carries an empty
        // errorText.
        QVERIFY(bookmark);
        QVERIFY(bookmark.errorText.isEmpty());

        const auto resolved = FolderBookmark::resolve(bookmark.data);
        QVERIFY(resolved.has_value());
        QCOMPARE(resolved->url, QUrl::fromLocalFile(folder));
        QVERIFY(!resolved->isStale);
        // A URL that resolve gave back is accepted by startAccessing.
        QVERIFY(FolderBookmark::startAccessing(resolved->url));
    }

    void resolve_reportsAnotherFolderAtThePathAsStale()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ws"));
        const QString other = dir.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QDir().mkdir(other));
        const QByteArray data = FolderBookmark::create(QUrl::fromLocalFile(folder)).data;
        // Removing ws and renaming other into its place keeps the path but puts a different folder
        // there. resolve still gives that path, but flags it stale.
        QVERIFY(QDir().rmdir(folder));
        QVERIFY(QDir().rename(other, folder));

        const auto resolved = FolderBookmark::resolve(data);
        QVERIFY(resolved.has_value());
        QCOMPARE(resolved->url, QUrl::fromLocalFile(folder));
        QVERIFY(resolved->isStale);
    }

    void resolve_failsWhenTheFolderIsGoneOrReplaced_data()
    {
        QTest::addColumn<QString>("replacement"); // "", "file" or "garbage"
        QTest::newRow("gone") << "";
        QTest::newRow("now a file") << "file";
        QTest::newRow("bytes that do not decode") << "garbage";
    }
    void resolve_failsWhenTheFolderIsGoneOrReplaced()
    {
        QFETCH(QString, replacement);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ws"));
        QVERIFY(QDir().mkdir(folder));
        QByteArray data = FolderBookmark::create(QUrl::fromLocalFile(folder)).data;
        QVERIFY(QDir().rmdir(folder));
        if (replacement == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (replacement == QLatin1String("garbage")) {
            // The folder exists again at the path, so only the undecodable bytes can cause the
            // nullopt.
            QVERIFY(QDir().mkdir(folder));
            data = QByteArrayLiteral("\x01not a bookmark");
        }
        QCOMPARE(FolderBookmark::resolve(data), std::nullopt);
    }

    void create_failsWithTheSystemsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
        QTest::newRow("a file") << "file.txt"
                                << "Not a directory";
    }
    void create_failsWithTheSystemsText()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // file.txt exists in every row, so the second row names an existing regular file rather
        // than a missing entry.
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const FolderBookmark::Creation bookmark =
            FolderBookmark::create(QUrl::fromLocalFile(dir.filePath(name)));
        QVERIFY(!bookmark);
        QCOMPARE(bookmark.errorText, error);
    }
};

QTEST_GUILESS_MAIN(TestFolderBookmark)
#include "tst_folderbookmark.moc"
