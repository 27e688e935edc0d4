#include "AppStoresFixture.h"
#include "theme/AppPalette.h"
#include "components/EngineStatusBadge.h"
#include "theme/FieldStyle.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "chat/ChatView.h"
#include "platform/SettingsKeys.h"
#include "preview/FilePreview.h"
#include "settings/SettingsView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The stand-in panes: the callbacks and bindings the root window relies on.
class TestPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void chat_focusRequestFocusesComposerOnlyWhileChatIsActive();
    void chat_welcomeButtonsAndToggleCallBack();
    void settings_backButtonOnlyWithBackAction();
    void preview_publishesNoEditsAndFollowsEngine();
    void fieldStyle_followsAppearanceChange();

private:
    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ViewFlag> m_resizing;
    QStringList m_calls;
    std::function<void()> record(const QString& name)
    {
        return [this, name] { m_calls << name; };
    }
};

void TestPanes::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_calls.clear();
}

void TestPanes::cleanup()
{
    m_resizing.reset();
    m_f.reset();
}

void TestPanes::chat_focusRequestFocusesComposerOnlyWhileChatIsActive()
{
    const Workspace w = m_f->addWorkspace(m_f->makeFolder(QStringLiteral("w")));
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* chat = new ChatView({}, m_f->stores(), *m_resizing, &window);
    chat->setGeometry(0, 40, 600, 400);
    window.resize(600, 440);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    m_f->navigation->setSelection(WorkspaceNode{w.id, w.url});
    QVERIFY(!chat->isShowingWelcome());
    QCOMPARE(m_f->sessions->sessions(w.id).size(), 1); // showing the workspace opened its first tab

    other->setFocus();
    m_f->navigation->setActivePane(ActivePane::sidebar);
    m_f->navigation->setChatFocusRequest(m_f->navigation->chatFocusRequest() + 1);
    QVERIFY(other->hasFocus());

    m_f->navigation->setActivePane(ActivePane::chat);
    m_f->navigation->setChatFocusRequest(m_f->navigation->chatFocusRequest() + 1);
    QVERIFY(chat->composer()->hasFocus());

    // Typing into the chat makes it the active pane.
    other->setFocus();
    m_f->navigation->setActivePane(ActivePane::preview);
    chat->composer()->setFocus();
    QCOMPARE(m_f->navigation->activePane(), ActivePane::chat);
}

void TestPanes::chat_welcomeButtonsAndToggleCallBack()
{
    ChatView chat(AppActions{record("toggle"), record("new"), record("open"), record("shortcuts"), record("settings")},
                  m_f->stores(), *m_resizing);
    chat.resize(700, 500);
    chat.show();
    QVERIFY(chat.isShowingWelcome());
    for (const char* name : {"New Workspace…", "Open Workspace…", "Keyboard Shortcuts", "Settings"})
        chat.findChild<QPushButton*>(QString::fromUtf8(name))->click();
    QCOMPARE(m_calls, (QStringList{"new", "open", "shortcuts", "settings"}));

    auto* toggle = chat.findChild<SidebarToggleButton*>();
    QVERIFY(toggle->isHidden());
    m_f->settings->setValue(SettingsKeys::layoutSidebarCollapsed, true);
    QVERIFY(!toggle->isHidden());
    toggle->click();
    QCOMPARE(m_calls.last(), QStringLiteral("toggle"));
}




void TestPanes::settings_backButtonOnlyWithBackAction()
{
    SettingsView without(std::nullopt, m_f->stores());
    QCOMPARE(without.backButton(), nullptr);
    SettingsView with(record("back"), m_f->stores());
    QVERIFY(with.backButton());
    QCOMPARE(with.backButton()->text(), QStringLiteral("Back to app"));
    with.backButton()->click();
    QCOMPARE(m_calls, QStringList{"back"});

    // "Restart" is a stop followed by a start.
    QList<SidecarState> states;
    connect(m_f->sidecar.get(), &SidecarController::stateChanged, &with,
            [&] { states << m_f->sidecar->state(); });
    with.restartButton()->click();
    QVERIFY(!states.isEmpty());
    QVERIFY(states.first().isStarting());
    QCOMPARE(with.statusBadge()->state(), m_f->sidecar->state());
}


void TestPanes::preview_publishesNoEditsAndFollowsEngine()
{
    FilePreview preview(m_f->stores(), *m_resizing);
    const KavriPreviewCommandContext c = preview.commandContext();
    QVERIFY(!c.isEditing);
    QVERIFY(!c.canToggleEditMode);
    QVERIFY(!c.canSave);
    QCOMPARE(preview.statusBadge()->state(), SidecarState::stopped());
    m_f->sidecar->start(); // no engine here: it fails
    QTRY_VERIFY(m_f->sidecar->state().isFailed());
    QCOMPARE(preview.statusBadge()->state(), m_f->sidecar->state());
    QCOMPARE(preview.titleLabel()->text(), QStringLiteral("Nothing selected"));
}

void TestPanes::fieldStyle_followsAppearanceChange()
{
    QApplication::setPalette(AppPalette::applicationPalette(false));
    QWidget window;
    auto* field = new QLineEdit(&window);
    FieldStyle::install(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    QVERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
    QApplication::setPalette(AppPalette::applicationPalette(true));
    QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().dark())));
    QApplication::setPalette(AppPalette::applicationPalette(false));
    QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
}

QTEST_MAIN(TestPanes)
#include "tst_panes.moc"
