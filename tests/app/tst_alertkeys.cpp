#include "AppStoresFixture.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "platform/DesktopAppearance.h"
#include "platform/StandardPath.h"
#include "platform/UpdateChecker.h"
#include "preview/FilePreview.h"
#include "preview/PreviewEditController.h"
#include "support/TestSupport.h"
#include "theme/AppearanceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Every alert of the window that offers to write over, delete or throw away something.
enum class Alert
{
    // Choosing another file with unsaved edits: Save, Discard, Cancel.
    anotherFile,
    // Closing the window (Quit, a logout) with unsaved edits: Save, Discard, Cancel.
    closeWindow,
    // Opening the settings in place of the panes: Save, Discard, Cancel.
    settings,
    // The panes must go (the sign-in screen): Save, Discard.
    panesMustGo,
    // Saving over another program's change: Overwrite, Cancel.
    overwrite,
};

// Presses one key in the next alert the moment it is up, where the user's key would go (its focused
// button, then the alert). An alert that is still up afterwards is noted and answered with a button
// that loses nothing, so the test goes on to report it.
class AlertKeyPress final : public QObject
{
public:
    explicit AlertKeyPress(Qt::Key key) : m_key(key)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    QString heading;
    bool stayedUp = false;
    bool pressed() const { return !m_box.isNull() || !heading.isEmpty(); }

private:
    void tick()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (m_box) {
            if (box == m_box && box->isVisible() && ++m_turnsUp > 20) {
                stayedUp = true;
                for (QAbstractButton* button : box->buttons()) {
                    if (box->buttonRole(button) != QMessageBox::DestructiveRole) {
                        button->click();
                        break;
                    }
                }
            }
            if (!box || box != m_box)
                m_timer.stop();
            return;
        }
        if (!box || !box->isVisible())
            return;
        m_box = box;
        heading = box->text();
        QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(focus, m_key);
    }

    Qt::Key m_key;
    QTimer m_timer;
    QPointer<QMessageBox> m_box;
    int m_turnsUp = 0;
};

} // namespace
Q_DECLARE_METATYPE(Alert)

// Return and Escape, the keys that get a dialog out of the way, never lose the user's text or
// another program's: every such alert of the window, answered with each key, over a real file.
class TestAlertKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void returnAndEscape_loseNothing_data();
    void returnAndEscape_loseNothing();
};

void TestAlertKeys::returnAndEscape_loseNothing_data()
{
    QTest::addColumn<Alert>("alert");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::addColumn<bool>("editsStayUnsaved");
    for (const auto& [name, key] :
         {std::pair{"Return", int(Qt::Key_Return)}, std::pair{"Escape", int(Qt::Key_Escape)}}) {
        QTest::addRow("another file, %s", name) << Alert::anotherFile << key << QByteArray("x") << true;
        QTest::addRow("close window, %s", name) << Alert::closeWindow << key << QByteArray("x") << true;
        QTest::addRow("settings, %s", name) << Alert::settings << key << QByteArray("x") << true;
        // Staying is no choice here; the edits are saved rather than thrown away.
        QTest::addRow("panes must go, %s", name)
            << Alert::panesMustGo << key << QByteArray("typedx") << false;
        QTest::addRow("overwrite, %s", name)
            << Alert::overwrite << key << QByteArray("other program") << true;
    }
}

void TestAlertKeys::returnAndEscape_loseNothing()
{
    QFETCH(Alert, alert);
    QFETCH(int, key);
    QFETCH(QByteArray, fileAfter);
    QFETCH(bool, editsStayUnsaved);

    AppStoresFixture f;
    DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
    AppearanceController appearance(*f.settings, desktop);
    UpdateChecker updater(QString(), QStringLiteral("0.1.0"));
    MainWindow window(f.stores(), appearance, updater);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString root =
        f.makeFolder(QStringLiteral("w"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    const Workspace w = f.addWorkspace(root);
    const QString file = root + QStringLiteral("/a.txt");
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(file)});
    ContentView* content = window.contentView();
    QPointer<FilePreview> preview = content->previewPane();
    QVERIFY(preview);
    QTRY_VERIFY(preview->editController().canToggleEditMode());
    preview->editController().beginEditing();
    auto* editor = preview->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
    QVERIFY(editor);
    editor->insertPlainText(QStringLiteral("typed"));
    QVERIFY(preview->hasUnsavedEdits());

    AlertKeyPress press{Qt::Key(key)};
    switch (alert) {
    case Alert::anotherFile:
        f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(root + QStringLiteral("/b.txt"))});
        QTRY_VERIFY(press.pressed() && !preview->showsUnsavedSelectionAlert());
        QCOMPARE(f.navigation->selection()->id(), StandardPath::standardized(file));
        break;
    case Alert::closeWindow:
        window.close();
        QVERIFY(window.isVisible());
        break;
    case Alert::settings:
        content->showSettings();
        QCOMPARE(content->mode(), ContentView::Mode::panes);
        break;
    case Alert::panesMustGo:
        QVERIFY(preview->mayLeave(false));
        break;
    case Alert::overwrite:
        QVERIFY(TestSupport::writeFile(file, "other program"));
        preview->editController().save();
        QTRY_VERIFY_WITH_TIMEOUT(press.pressed() && !preview->editController().isSaving(), 20000);
        break;
    }
    QVERIFY(press.pressed());
    QVERIFY2(!press.stayedUp, qPrintable(press.heading));
    QCOMPARE(TestSupport::readFile(file), fileAfter);
    QVERIFY(preview);
    QCOMPARE(preview->hasUnsavedEdits(), editsStayUnsaved);
    QCOMPARE(editor->toPlainText(), QStringLiteral("typedx"));
}

QTEST_MAIN(TestAlertKeys)
#include "tst_alertkeys.moc"
