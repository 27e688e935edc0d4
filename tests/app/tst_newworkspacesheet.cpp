/*
 * Tests the new-workspace sheet. The sheet is built from a create callback, which takes the
 * trimmed name and the parent folder URL and returns an optional error message, a cancel callback,
 * a default name and a starting parent folder. The static displayPath() and
 * nearestExistingFolder() are called directly. The other tests drive a shown sheet through its
 * name field, create button and Escape. setFolderChooser() swaps the folder dialog for a lambda,
 * so chooseFolder() runs with no real dialog and with any answer.
 */
#include "app/NewWorkspaceSheet.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestNewWorkspaceSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayPath_abbreviatesHome_data();
    void displayPath_abbreviatesHome();
    void opens_withUntitledFocusedAndTarget();
    void blankName_disablesCreateAndReturnDoesNothing();
    void create_passesTrimmedNameAndParent();
    void failedCreate_showsMessageUntilNextAttempt();
    void escape_cancelsWithoutCreating();
    void chooser_startsInNearestExistingFolder();
    void chooser_cancelChangesNothingAndOkStandardizes();

private:
    // Paths are built from the real home folder so the expected strings match whatever
    // displayPath() sees on the test machine.
    static QString home() { return QDir::homePath(); }
};

void TestNewWorkspaceSheet::displayPath_abbreviatesHome_data()
{
    // Home becomes ~ only on a whole path segment. Home with a trailing slash is still ~. The path
    // is standardized first, so home/a/../b//c reads ~/b/c. Home followed by 2 is kept whole
    // because it names a sibling folder that only shares the prefix.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("home itself") << home() << QStringLiteral("~");
    QTest::newRow("home with trailing slash") << home() + QStringLiteral("/") << QStringLiteral("~");
    QTest::newRow("inside home") << home() + QStringLiteral("/Documents/Kavri")
                                 << QStringLiteral("~/Documents/Kavri");
    QTest::newRow("not standardized") << home() + QStringLiteral("/a/../b//c") << QStringLiteral("~/b/c");
    QTest::newRow("sibling sharing the prefix")
        << home() + QStringLiteral("2/x") << home() + QStringLiteral("2/x");
    QTest::newRow("elsewhere") << QStringLiteral("/srv/work") << QStringLiteral("/srv/work");
    // Root and paths outside home pass through unchanged.
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
}

void TestNewWorkspaceSheet::displayPath_abbreviatesHome()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(NewWorkspaceSheet::displayPath(QUrl::fromLocalFile(path)), expected);
}

void TestNewWorkspaceSheet::opens_withUntitledFocusedAndTarget()
{
    const QUrl parent = QUrl::fromLocalFile(home() + QStringLiteral("/Documents/Kavri"));
    // The create callback reports no error and cancel does nothing; only the state of the sheet
    // after opening is inspected.
    NewWorkspaceSheet sheet([](const QString&, const QUrl&) { return std::optional<QString>(); }, [] {},
                            QStringLiteral("Untitled"), parent);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("Untitled"));
    // QTRY_VERIFY waits for the focus to settle after the window becomes active.
    QTRY_VERIFY(sheet.nameField()->hasFocus());
    QCOMPARE(sheet.locationText(), QStringLiteral("~/Documents/Kavri"));
    // targetText() joins the abbreviated location and the name, separated by a slash.
    QCOMPARE(sheet.targetText(), QStringLiteral("~/Documents/Kavri/Untitled"));
    QVERIFY(sheet.createButton()->isEnabled());
    QVERIFY(sheet.errorLabel()->isHidden());
}

void TestNewWorkspaceSheet::blankName_disablesCreateAndReturnDoesNothing()
{
    int creates = 0;
    NewWorkspaceSheet sheet(
        [&](const QString&, const QUrl&) {
            ++creates;
            return std::optional<QString>();
        },
        [] {}, QStringLiteral("Untitled"), QUrl::fromLocalFile(QStringLiteral("/srv")));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // A name of only spaces counts as blank: Create is disabled, Return in the field calls nothing
    // and the sheet stays open. The target text then shows the default Untitled rather than the
    // blank name.
    sheet.nameField()->setText(QStringLiteral("   "));
    QVERIFY(!sheet.createButton()->isEnabled());
    QCOMPARE(sheet.targetText(), QStringLiteral("/srv/Untitled"));
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QCOMPARE(creates, 0);
    QVERIFY(sheet.isVisible());
}

void TestNewWorkspaceSheet::create_passesTrimmedNameAndParent()
{
    QString gotName;
    QUrl gotParent;
    const QUrl parent = QUrl::fromLocalFile(QStringLiteral("/srv/projects"));
    NewWorkspaceSheet sheet(
        [&](const QString& name, const QUrl& p) {
            gotName = name;
            gotParent = p;
            return std::optional<QString>();
        },
        [] {}, QStringLiteral("Untitled"), parent);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // The spaces and the tab around the name are trimmed both in the shown target and in the name
    // passed to the callback; the parent URL reaches the callback unchanged.
    sheet.nameField()->setText(QStringLiteral("  Notes \t"));
    QCOMPARE(sheet.targetText(), QStringLiteral("/srv/projects/Notes"));
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QCOMPARE(gotName, QStringLiteral("Notes"));
    QCOMPARE(gotParent, parent);
}

void TestNewWorkspaceSheet::failedCreate_showsMessageUntilNextAttempt()
{
    // The callback takes its answers from this list in order: an error message first, then no
    // error.
    QList<std::optional<QString>> answers{
        QStringLiteral(
            "A folder named Notes already exists. Open it as a workspace or choose a different name."),
        std::nullopt};
    // Starts as a marker value, so the later check proves the second call ran and saw no error.
    std::optional<QString> errorDuringSecondCall = QStringLiteral("unset");
    NewWorkspaceSheet* sheetPtr = nullptr;
    NewWorkspaceSheet sheet(
        [&](const QString&, const QUrl&) {
            // When one answer is left this is the second call, which records errorMessage() at
            // that moment; this shows the old message is cleared before the callback runs.
            if (answers.size() == 1)
                errorDuringSecondCall = sheetPtr->errorMessage();
            return answers.takeFirst();
        },
        [] {}, QStringLiteral("Notes"), QUrl::fromLocalFile(QStringLiteral("/srv")));
    // Set after construction because the callback reads the sheet through this pointer, and the
    // callback is only called on create.
    sheetPtr = &sheet;
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // Focus is put on the button first, so the check below shows that a failed create moves the
    // focus back to the name field and keeps its text.
    sheet.createButton()->setFocus();
    sheet.createButton()->click();
    QVERIFY(sheet.errorLabel()->isVisible());
    QCOMPARE(sheet.errorLabel()->text(),
             QStringLiteral(
                 "A folder named Notes already exists. Open it as a workspace or choose a different name."));
    QVERIFY(sheet.nameField()->hasFocus());
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("Notes"));

    sheet.createButton()->click();
    QCOMPARE(errorDuringSecondCall, std::nullopt);
    // A create that returns no error hides the error label.
    QVERIFY(sheet.errorLabel()->isHidden());
}

void TestNewWorkspaceSheet::escape_cancelsWithoutCreating()
{
    int creates = 0;
    int cancels = 0;
    NewWorkspaceSheet sheet(
        [&](const QString&, const QUrl&) {
            ++creates;
            return std::optional<QString>();
        },
        [&] { ++cancels; }, QStringLiteral("Untitled"), QUrl::fromLocalFile(QStringLiteral("/srv")));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // Escape in the name field calls cancel once, never calls create, and hides the sheet.
    QTest::keyClick(sheet.nameField(), Qt::Key_Escape);
    QCOMPARE(cancels, 1);
    QCOMPARE(creates, 0);
    QVERIFY(!sheet.isVisible());
}

void TestNewWorkspaceSheet::chooser_startsInNearestExistingFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Documents")));
    // The starting parent lies two levels below Documents, the only folder made, so the chooser
    // must open at Documents, the deepest existing part.
    NewWorkspaceSheet sheet([](const QString&, const QUrl&) { return std::optional<QString>(); }, [] {},
                            QStringLiteral("Untitled"),
                            QUrl::fromLocalFile(dir.path() + QStringLiteral("/Documents/Kavri/deeper")));
    QUrl startedIn;
    sheet.setFolderChooser([&](const QUrl& start) {
        startedIn = start;
        return std::optional<QUrl>();
    });
    sheet.chooseFolder();
    QCOMPARE(startedIn, QUrl::fromLocalFile(dir.path() + QStringLiteral("/Documents")));
    // A folder that exists is its own nearest existing folder.
    QCOMPARE(NewWorkspaceSheet::nearestExistingFolder(QUrl::fromLocalFile(dir.path())),
             QUrl::fromLocalFile(dir.path()));
}

void TestNewWorkspaceSheet::chooser_cancelChangesNothingAndOkStandardizes()
{
    const QUrl parent = QUrl::fromLocalFile(QStringLiteral("/srv"));
    NewWorkspaceSheet sheet([](const QString&, const QUrl&) { return std::optional<QString>(); }, [] {},
                            QStringLiteral("Untitled"), parent);
    // A chooser that returns nothing leaves the parent as it was.
    sheet.setFolderChooser([](const QUrl&) { return std::optional<QUrl>(); });
    sheet.chooseFolder();
    QCOMPARE(sheet.parentDirectory(), parent);

    // A chosen URL with ./, a double slash and a trailing slash is standardized to /opt/x/y before
    // it becomes the parent, and the target text follows it.
    sheet.setFolderChooser(
        [](const QUrl&) { return std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/opt/./x//y/"))); });
    sheet.chooseFolder();
    QCOMPARE(sheet.parentDirectory(), QUrl::fromLocalFile(QStringLiteral("/opt/x/y")));
    QCOMPARE(sheet.targetText(), QStringLiteral("/opt/x/y/Untitled"));
}

QTEST_MAIN(TestNewWorkspaceSheet)
#include "tst_newworkspacesheet.moc"
