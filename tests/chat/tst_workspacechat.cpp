/*
 * Drives one WorkspaceChatView through its real composer with key, mouse and clipboard events, and
 * checks what reaches the recording engine link, the recording palette, the stores and the
 * composer notice. Each test builds a Chat, which wires the fixture's stores, optional hosted
 * services, a recording engine link and a recording palette into the view; data-driven tests feed
 * their rows through QFETCH into one such Chat. Assertions read back what the recorders captured
 * (link.sent, link.cancelled, link.decisions, palette commits, moves, reloads, services.opened)
 * and the pane state held in view->state(). Many checks wait with QTRY_ macros, because sends,
 * reloads, history reads and panel transitions land on a later turn of the event loop or on the
 * global thread pool. The clipboard and the shared motion preference are process-wide, so a few
 * tests clear or reset them before they leave.
 */
#include "ChatFixture.h"

#include "chat/ChatTurnActions.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerBox.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/composer/ComposerNotice.h"
#include "chat/composer/ModelPickerButton.h"
#include "chat/composer/ModelPickerPanel.h"
#include "chat/composer/NoticeLinkButton.h"
#include "chat/composer/SendButton.h"
#include "chat/history/ChatHistoryPanel.h"
#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"
#include "components/ThinScroller.h"
#include "components/ViewFlag.h"
#include "platform/SettingsKeys.h"
#include "theme/MotionPreference.h"
#include "transcript/TranscriptPane.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>

namespace {

// Gives a ChatModel by id for value comparisons, such as the session's selected model against
// model("gpt-5.5"). The result sits in a function-local static hash, so each id goes through
// ChatModel::lookup at most once per test process.
const ChatModel& model(const char* id)
{
    static QHash<QString, ChatModel> cache;
    const QString key = QString::fromUtf8(id);
    // Only the first request for an id calls lookup and copies its result in; every later request
    // reads the cached copy.
    if (!cache.contains(key))
        cache.insert(key, *ChatModel::lookup(key));
    return cache[key];
}

// One workspace chat over real stores, the recording engine link and palette, shown in a window.
struct Chat
{
    // Which hosted-account setup the constructor installs before the view exists; data rows carry
    // it, which is why it is registered as a metatype further down.
    enum class Account
    {
        none,     // no hosted auth client
        signedIn, // hosted services, a stored session
        signedOut // hosted services, nothing stored
    };

    // Builds everything in a fixed order: the services' issued-token lifetime and, unless the
    // account is none, the installed services; then a wait until the account store has left the
    // loading state; then the access mode, a workspace over a folder named alpha, and only then
    // the view, so the view starts from settled stores. tokenLifetime goes to install and
    // issuedTokenLifetime to services.issuedLifetime; the hosted token tests pass 120 where the
    // default is 3600.
    explicit Chat(Account account = Account::none, ModelAccessMode mode = ModelAccessMode::bringYourOwnKey,
                  double tokenLifetime = 3600, double issuedTokenLifetime = 3600)
    {
        services.issuedLifetime = issuedTokenLifetime;
        if (account != Account::none)
            services.install(f, account == Account::signedIn, tokenLifetime);
        // On timeout this macro records the failure and returns from the constructor, before the
        // view is made.
        QTRY_VERIFY(f.account->authState() != KavriAccountStore::AuthState::loading);
        f.modelAccess->setMode(mode);
        // Each Chat gets its own alpha folder; tests that switch workspaces add a beta folder
        // beside it through the same fixture.
        workspace = f.addWorkspace(f.makeFolder(QStringLiteral("alpha")));
        // The view takes resizing and link by reference; both are declared before view, so they
        // are built earlier and destroyed later than it.
        view = std::make_unique<WorkspaceChatView>(workspace, f.stores(), resizing, link);
        // Each settingsRequested emission bumps settingsShown, so tests can count how often the
        // view asked for settings.
        QObject::connect(view.get(), &WorkspaceChatView::settingsRequested, view.get(),
                         [this] { ++settingsShown; });
        // The palette is handed to the view, which owns it from then on; the raw pointer kept here
        // stays usable only while view lives, and tests use it to read what the view asked of the
        // palette and to set its open flag and commit result.
        auto owned = std::make_unique<RecordingPalette>();
        palette = owned.get();
        view->setPalette(std::move(owned));
        // Pages are recorded instead of opened, so the add-credits and sign-in tests can count and
        // inspect them.
        view->setURLOpener([this](const QUrl& url) { openedPages.append(url); });
        // A fixed size, so the panel geometry checked against the composer box and the view's
        // width comes out the same on every run.
        view->resize(800, 600);
    }

    // Asks the session manager each time instead of caching, so after a tab closes or a history
    // entry opens it returns whichever session is current at that moment.
    ChatSession* session() const { return f.sessions->ensureCurrentSession(workspace); }
    ComposerEdit* edit() const { return view->composer(); }
    // keyClicks sends one key press and release per character, so each character goes through the
    // composer's own key handling and its draft updates.
    void type(const QString& text) { QTest::keyClicks(edit(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(edit(), key, modifiers);
    }
    // Shows the view, waits for it to become the active window and then asks it to focus the
    // composer; returns false if either step fails, and tests wrap it in QVERIFY because their key
    // and focus checks need both.
    bool showAndFocus()
    {
        view->show();
        if (!QTest::qWaitForWindowActive(view.get()))
            return false;
        view->focusComposer();
        return edit()->hasFocus();
    }

    // Members are destroyed in reverse order of declaration, so view goes first, before the
    // workspace, link, flag, services and stores it refers to.
    AppStoresFixture f;
    HostedServices services;
    ViewFlag resizing;
    RecordingEngineLink link;
    // Non-owning; the view owns the palette.
    RecordingPalette* palette = nullptr;
    Workspace workspace;
    std::unique_ptr<WorkspaceChatView> view;
    // Number of settingsRequested emissions seen so far.
    int settingsShown = 0;
    // Every URL the view asked to open, in order.
    QList<QUrl> openedPages;
};

} // namespace

// Lets Chat::Account be a QTest data column and the target of QFETCH.
Q_DECLARE_METATYPE(Chat::Account)

// The workspace chat driven through its real composer: keys, submits and their preparation, the
// notice, the model picker and the reactions to the stores.
class TestWorkspaceChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // anchor and position set the selection before Shift+Return and cursorAfter is the caret
    // afterwards. For "abcd" with anchor 1 and position 3, the selected "bc" is replaced by a
    // break at offset 1, giving "a\nd" with the caret at 2; the backwards row must give the same
    // result.
    void shiftReturn_replacesSelectionWithLineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursorAfter");
        QTest::newRow("insertion point inside") << "abcd" << 2 << 2 << "ab\ncd" << 3;
        QTest::newRow("range selected") << "abcd" << 1 << 3 << "a\nd" << 2;
        QTest::newRow("range selected backwards") << "abcd" << 3 << 1 << "a\nd" << 2;
        QTest::newRow("at the end") << "abcd" << 4 << 4 << "abcd\n" << 5;
        QTest::newRow("empty draft") << "" << 0 << 0 << "\n" << 1;
    }
    // A key is set so that a send would be possible, which makes the empty link.sent a real check
    // that Shift+Return never sends. The draft in the pane state must equal the edit's text, so
    // the break has to reach the state as well as the widget.
    void shiftReturn_replacesSelectionWithLineBreak()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, expected);
        QFETCH(int, cursorAfter);
        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("k"));
        c.type(text);
        // The cursor is a copy; the selection takes effect only once it is written back with
        // setTextCursor.
        QTextCursor cursor = c.edit()->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        c.edit()->setTextCursor(cursor);
        c.press(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(c.edit()->toPlainText(), expected);
        QCOMPARE(c.view->state().draft(), expected);
        QCOMPARE(c.edit()->textCursor().position(), cursorAfter);
        QVERIFY(c.link.sent.isEmpty());
    }

    // Return, keypad Enter, Tab and the arrows, with the palette open or closed.
    void keys_data()
    {
        // modifiers is kept as an int and turned back into KeyboardModifiers in keys(). sent and
        // commits count link sends and palette commits; moves lists the steps the palette was
        // asked to move, -1 for Up and 1 for Down as the rows show.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("paletteOpen");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("commits");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<QString>("draft");
        const int none = Qt::NoModifier;
        // Every row starts from the draft "/sk"; the expected draft shows what the key did to it:
        // empty after a send, "/sk\n" after a line break, the palette's commit result after a
        // commit, and unchanged when the key only moves the palette selection or focus.
        QTest::newRow("Return sends") << int(Qt::Key_Return) << none << false << 1 << 0 << QList<int>{} << "";
        QTest::newRow("keypad Enter sends")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1 << 0 << QList<int>{} << "";
        QTest::newRow("Shift+keypad Enter breaks the line")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier | Qt::ShiftModifier) << false << 0 << 0
            << QList<int>{} << "/sk\n";
        QTest::newRow("Return with the palette open commits")
            << int(Qt::Key_Return) << none << true << 0 << 1 << QList<int>{} << "/skill ";
        QTest::newRow("Shift+Return with the palette open commits")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << 0 << 1 << QList<int>{} << "/skill ";
        QTest::newRow("Tab with the palette open commits")
            << int(Qt::Key_Tab) << none << true << 0 << 1 << QList<int>{} << "/skill ";
        QTest::newRow("Tab with the palette closed moves on")
            << int(Qt::Key_Tab) << none << false << 0 << 0 << QList<int>{} << "/sk";
        QTest::newRow("Up with the palette open")
            << int(Qt::Key_Up) << none << true << 0 << 0 << QList<int>{-1} << "/sk";
        QTest::newRow("Down with the palette open")
            << int(Qt::Key_Down) << none << true << 0 << 0 << QList<int>{1} << "/sk";
        QTest::newRow("Up with the palette closed")
            << int(Qt::Key_Up) << none << false << 0 << 0 << QList<int>{} << "/sk";
    }
    // The palette's open flag and commitResult are set directly before the key under test, so
    // where the key goes depends only on them and on the key and modifiers of the row.
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, paletteOpen);
        QFETCH(int, sent);
        QFETCH(int, commits);
        QFETCH(QList<int>, moves);
        QFETCH(QString, draft);
        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("k"));
        QVERIFY(c.showAndFocus());
        c.type(QStringLiteral("/sk"));
        // Typing must already have passed the whole text "/sk" to the palette before the key under
        // test is pressed.
        QCOMPARE(c.palette->updates.last(), QStringLiteral("/sk"));
        c.palette->open = paletteOpen;
        c.palette->commitResult = QStringLiteral("/skill ");
        c.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(c.link.sent.size(), sent);
        QCOMPARE(c.palette->commits.size(), commits);
        QCOMPARE(c.palette->moves, moves);
        QCOMPARE(c.view->state().draft(), draft);
        // After a commit the caret sits at the end of the committed text, e.g. position 7 for
        // "/skill " with its trailing space.
        if (commits)
            QCOMPARE(c.edit()->textCursor().position(), draft.size());
    }

    // With the palette open and commitResult left untouched, Return closes the palette instead of
    // committing or sending, and the draft stays as typed.
    void paletteCommitWithoutResult_closesIt()
    {
        Chat c;
        c.type(QStringLiteral("/zz"));
        c.palette->open = true;
        c.press(Qt::Key_Return);
        QCOMPARE(c.palette->closes, 1);
        QCOMPARE(c.view->state().draft(), QStringLiteral("/zz"));
    }

    // Ctrl+Return is the send button's shortcut for the whole window, wherever the focus is (here an
    // editor beside the chat), while the chat is shown and the button can be pressed.
    void ctrlReturn_isTheSendButtonsWindowShortcut_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("turn");
        QTest::addColumn<bool>("chatShown");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("stopped");
        QTest::newRow("draft, Return") << "hello"
                                       << "ready" << true << int(Qt::Key_Return) << 1 << 0;
        QTest::newRow("draft, keypad Enter") << "hello"
                                             << "ready" << true << int(Qt::Key_Enter) << 1 << 0;
        QTest::newRow("blank draft: button disabled") << "  "
                                                      << "ready" << true << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("turn streaming: stops it") << ""
                                                  << "streaming" << true << int(Qt::Key_Return) << 0 << 1;
        QTest::newRow("chat hidden") << "hello"
                                     << "ready" << false << int(Qt::Key_Return) << 0 << 0;
    }
    void ctrlReturn_isTheSendButtonsWindowShortcut()
    {
        QFETCH(QString, draft);
        QFETCH(QString, turn);
        QFETCH(bool, chatShown);
        QFETCH(int, key);
        QFETCH(int, sent);
        QFETCH(int, stopped);

        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("k"));
        // The view is put into a window beside a plain text editor, so the editor rather than the
        // composer holds focus when the key arrives.
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* editor = new QPlainTextEdit(&window);
        row->addWidget(editor);
        c.view->setParent(&window);
        // Declared after window, so it runs first: it takes the view back out before the window
        // deletes its children, leaving the unique_ptr in Chat as the view's only owner.
        const auto giveBack = qScopeGuard([&] { c.view->setParent(nullptr); });
        row->addWidget(c.view.get());
        window.resize(1200, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // With chatShown false the view is hidden inside an active window, and the shortcut must
        // then not fire.
        c.view->setVisible(chatShown);
        // A turn is begun and moved to streaming on the current session, so the send button acts
        // as a stop.
        if (turn == QLatin1String("streaming")) {
            c.session()->beginTurn(QStringLiteral("earlier"), QStringLiteral("turn-1"));
            c.session()->beginStreaming();
        }
        c.view->state().setDraft(draft);
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());

        // Keypad Enter also carries KeypadModifier; the key goes to the editor, so only a
        // window-wide shortcut can reach the send button.
        QTest::keyClick(editor, Qt::Key(key),
                        Qt::ControlModifier | (key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier));
        QCOMPARE(c.link.sent.size(), sent);
        QCOMPARE(c.link.cancelled.size(), stopped);
        if (sent)
            QCOMPARE(c.link.sent.first().text, draft);
        // A key the shortcut used is not also a line break in the editor.
        if (sent || stopped)
            QVERIFY(editor->toPlainText().isEmpty());
    }

    // A draft of spaces, tabs and line breaks counts as blank: Return, Ctrl+Return and a click on
    // the send button must all leave the turn ready and start no preparation.
    void blankDraft_isInert()
    {
        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("k"));
        QVERIFY(c.showAndFocus());
        c.view->state().setDraft(QStringLiteral(" \n\t  \n"));
        QVERIFY(!c.view->composerBox()->sendButton()->isEnabled());
        c.press(Qt::Key_Return);
        c.press(Qt::Key_Return, Qt::ControlModifier);
        // QAbstractButton::click does nothing on a disabled button, so this also confirms that the
        // button stays disabled.
        c.view->composerBox()->sendButton()->click();
        QVERIFY(c.link.sent.isEmpty());
        QCOMPARE(c.session()->turnStatus(), ChatTurnStatus::ready);
        QVERIFY(!c.view->state().isPreparingSend());
    }

    // What goes to the engine: the trimmed draft, the model id of the mode, the hosted part only
    // with hosted credits (the account is signed in throughout).
    void submit_sendsTrimmedTextAndModelIdByMode_data()
    {
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("modelID");
        QTest::addColumn<QString>("expectedModelID");
        QTest::newRow("own keys, claude") << false << "claude-sonnet-4.6"
                                          << "claude-sonnet-4-6";
        QTest::newRow("own keys, gpt") << false << "gpt-5.5"
                                       << "gpt-5.5";
        QTest::newRow("hosted, claude") << true << "claude-opus-4.7"
                                        << "kavri:anthropic/claude-opus-4.7";
        QTest::newRow("hosted, gpt") << true << "gpt-5.5"
                                     << "kavri:openai/gpt-5.5";
    }
    // Both provider keys are set and the account is signed in, so neither a missing key nor a
    // sign-in can stop the send. The draft has leading blank lines and surrounding spaces to
    // exercise trimming, and the picker is opened to check that sending closes it.
    void submit_sendsTrimmedTextAndModelIdByMode()
    {
        QFETCH(bool, hosted);
        QFETCH(QString, modelID);
        QFETCH(QString, expectedModelID);
        Chat c(Chat::Account::signedIn, hosted ? ModelAccessMode::kavri : ModelAccessMode::bringYourOwnKey);
        QVERIFY(c.f.account->isHostedReady());
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("a"));
        c.f.apiKeys->setOpenaiAPIKey(QStringLiteral("o"));
        QVERIFY(c.showAndFocus());
        c.view->selectModel(*ChatModel::lookup(modelID));
        c.view->state().setModelPickerOpen(true);
        c.view->state().setDraft(QStringLiteral("\n\n  hello there  \n"));
        c.press(Qt::Key_Return);
        // QTRY, because a hosted send may wait on the account store before it reaches the link.
        QTRY_COMPARE(c.link.sent.size(), 1);
        const RecordingEngineLink::Sent sent = c.link.sent.first();
        QCOMPARE(sent.text, QStringLiteral("hello there"));
        QCOMPARE(sent.modelID, expectedModelID);
        QCOMPARE(sent.sessionID, c.session()->sessionID());
        // The hosted part is present only in hosted mode; it carries the fake server's "/api/v1"
        // URL and the stored session's token.
        QCOMPARE(sent.hosted.has_value(), hosted);
        if (hosted) {
            QCOMPARE(sent.hosted->baseURL, c.services.server.url(QStringLiteral("/api/v1")).toString());
            QCOMPARE(sent.hosted->accessToken, QStringLiteral("stored-token"));
        }
        // After a send the draft and caret are reset, the picker and preparation are over, the
        // composer keeps focus, the session is submitted and the send button offers Stop.
        QVERIFY(c.view->state().draft().isEmpty());
        QCOMPARE(c.edit()->textCursor().position(), 0);
        QVERIFY(!c.view->state().isModelPickerOpen());
        QVERIFY(!c.view->state().isPreparingSend());
        QVERIFY(c.edit()->hasFocus());
        QCOMPARE(c.session()->turnStatus(), ChatTurnStatus::submitted);
        QCOMPARE(c.view->composerBox()->sendButton()->appearance().help, QStringLiteral("Stop"));
    }

    // The stored token gets a lifetime of 120 instead of the default 3600, and the submit renews
    // it first: the hosted part then carries the issued "access-1" instead of "stored-token".
    void hosted_tokenAboutToExpire_isRefreshedBeforeSending()
    {
        Chat c(Chat::Account::signedIn, ModelAccessMode::kavri, 120);
        QVERIFY(c.f.account->isHostedReady());
        c.view->state().setDraft(QStringLiteral("hi"));
        // submit() returning true means the request was taken up, not that anything reached the
        // link; the cancelled sign-in test gets true and no send.
        QVERIFY(c.view->turnActions().submit());
        QTRY_COMPARE(c.link.sent.size(), 1);
        QCOMPARE(c.link.sent.first().hosted->accessToken, QStringLiteral("access-1"));
    }

    void hosted_tokenRefreshFails_sendsNothingAndSetsLastError()
    {
        // The start-up balance fetch renews the short-lived stored token too; let it finish first, so
        // that the failing endpoint below is the one the submit meets, whatever the timing.
        Chat c(Chat::Account::signedIn, ModelAccessMode::kavri, 120, 120);
        QVERIFY(c.f.account->isHostedReady());
        // Waits for the start-up balance fetch, which also renews the stored token, so that the
        // failing handler below meets only the submit's own renewal.
        QTRY_VERIFY(c.f.account->balance().has_value());
        // From here on every token request answers HTTP 500 with an error body, so the renewal the
        // submit needs fails.
        c.services.server.setHandler("POST", HostedServices::tokenPath, [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response::json(500,
                                                  R"({"error":"server_error","error_description":"Down"})");
        });
        c.view->state().setDraft(QStringLiteral("hi"));
        QVERIFY(!c.f.account->lastError());
        QVERIFY(c.view->turnActions().submit());
        // Waits for preparation to end rather than for a send, because a failure ends it without
        // touching the link; the draft survives and the account store holds the error.
        QTRY_VERIFY(!c.view->state().isPreparingSend());
        QVERIFY(c.link.sent.isEmpty());
        QVERIFY(c.f.account->lastError().has_value());
        QCOMPARE(c.view->state().draft(), QStringLiteral("hi"));
    }

    void hosted_zeroBalance_stillSends()
    {
        Chat c(Chat::Account::signedIn, ModelAccessMode::kavri);
        // The start-up fetch finishes first: a refresh asked for while it runs is not made again.
        QTRY_VERIFY(c.f.account->balance().has_value() && !c.f.account->isRefreshingBalance());
        // The balance path now answers with a zero balance, which the explicit refresh below
        // fetches.
        c.services.server.setFallback(
            "GET", HostedServices::balancePath,
            FakeHttpServer::Response::json(200,
                                           R"({"currency":"usd","balance_usd_micros":0,"balance_usd":0})"));
        c.f.account->refreshBalance();
        QTRY_VERIFY(c.f.account->balance().has_value() && c.f.account->balance()->balanceUSDMicros == 0);
        // A zero balance raises the out-of-credits notice with two visible buttons, yet the submit
        // still goes through.
        QVERIFY(c.view->composerNotice().has_value());
        QCOMPARE(c.view->composerNotice()->kind, ComposerNoticeModel::Kind::outOfCredits);
        QCOMPARE(c.view->noticeView()->visibleButtons().size(), 2);
        c.view->state().setDraft(QStringLiteral("hi"));
        QVERIFY(c.view->turnActions().submit());
        QTRY_COMPARE(c.link.sent.size(), 1);
    }

    // Nothing can be sent this way: the draft stays, and a later Return sends it once it can.
    void abandonedSubmit_keepsDraft_data()
    {
        // mode is an int cast back to ModelAccessMode. Rows: own keys with no key at all for
        // claude-sonnet-4.6, own keys with a key that gpt-5.5 cannot use, and hosted mode without
        // any account services.
        QTest::addColumn<Chat::Account>("account");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("modelID");
        QTest::newRow("own keys, claude without its key")
            << Chat::Account::none << int(ModelAccessMode::bringYourOwnKey) << "claude-sonnet-4.6";
        QTest::newRow("own keys, gpt with only the anthropic key")
            << Chat::Account::none << int(ModelAccessMode::bringYourOwnKey) << "gpt-5.5";
        QTest::newRow("hosted without a deployment")
            << Chat::Account::none << int(ModelAccessMode::kavri) << "claude-sonnet-4.6";
    }
    void abandonedSubmit_keepsDraft()
    {
        QFETCH(Chat::Account, account);
        QFETCH(int, mode);
        QFETCH(QString, modelID);
        Chat c(account, ModelAccessMode(mode));
        // Only the gpt-5.5 row gets a key, and it is the one that model cannot use, so the submit
        // is still abandoned.
        if (modelID == QLatin1String("gpt-5.5"))
            c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("a"));
        c.view->selectModel(*ChatModel::lookup(modelID));
        c.view->state().setModelPickerOpen(true);
        c.type(QStringLiteral("keep me"));
        c.press(Qt::Key_Return);
        // An abandoned submit changes nothing: no send, the draft and the open picker stay,
        // preparation is not left running, and a notice says why.
        QVERIFY(c.link.sent.isEmpty());
        QCOMPARE(c.view->state().draft(), QStringLiteral("keep me"));
        QVERIFY(c.view->state().isModelPickerOpen());
        QVERIFY(!c.view->state().isPreparingSend());
        QVERIFY(c.view->composerNotice().has_value());

        // Hosted mode without account services cannot be helped by keys, so the second half runs
        // only for own-key rows.
        if (ModelAccessMode(mode) == ModelAccessMode::kavri)
            return;
        // Once both keys exist the notice goes away at once and a plain Return sends the kept
        // draft.
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("a"));
        c.f.apiKeys->setOpenaiAPIKey(QStringLiteral("o"));
        QVERIFY(!c.view->composerNotice().has_value());
        c.press(Qt::Key_Return);
        QCOMPARE(c.link.sent.size(), 1);
        QCOMPARE(c.link.sent.first().text, QStringLiteral("keep me"));
    }

    // A submit that waits for the browser sign-in: what the user does meanwhile.
    void signInWait_handOver_data()
    {
        // typedMeanwhile is appended after the first Return while the sign-in is pending, and
        // meanwhile picks what changes before the callback. The send always carries "first":
        // typing " and more" leaves the draft as "first and more", an untouched draft is emptied,
        // and a streaming current tab blocks the send and keeps "first".
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::addColumn<QString>("meanwhile"); // "", "other tab streams", "other workspace"
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("draftAfter");
        QTest::newRow("nothing typed") << ""
                                       << "" << true << "";
        QTest::newRow("text typed while waiting is kept") << " and more"
                                                          << "" << true << "first and more";
        QTest::newRow("switched to a streaming tab") << ""
                                                     << "other tab streams" << false << "first";
        QTest::newRow("switched workspace: sent into the captured one") << ""
                                                                        << "other workspace" << true << "";
    }
    void signInWait_handOver()
    {
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, meanwhile);
        QFETCH(bool, sent);
        QFETCH(QString, draftAfter);
        // Signed out in hosted mode, so the first Return opens the browser sign-in, counted in
        // services.opened, and the submit waits in the preparing state with the send button
        // disabled.
        Chat c(Chat::Account::signedOut, ModelAccessMode::kavri);
        QVERIFY(!c.f.account->isHostedReady());
        QVERIFY(c.showAndFocus());
        // Captured before anything switches, to check later that the send lands in the session
        // that was current at the first Return.
        ChatSession* submitted = c.session();
        c.type(QStringLiteral("first"));
        c.press(Qt::Key_Return);
        QCOMPARE(c.services.opened.size(), 1);
        QVERIFY(c.view->state().isPreparingSend());
        QVERIFY(!c.view->composerBox()->sendButton()->isEnabled());

        // A second Return while preparing starts nothing.
        c.press(Qt::Key_Return);
        QCOMPARE(c.services.opened.size(), 1);

        c.type(typedMeanwhile);
        ChatSession* streaming = nullptr;
        if (meanwhile == QLatin1String("other tab streams")) {
            // A new session that is streaming; after the callback it must still hold its one
            // message and keep streaming, so the waiting submit neither went into it nor disturbed
            // it.
            streaming = c.f.sessions->newSession(c.workspace);
            streaming->beginTurn(QStringLiteral("earlier"), QStringLiteral("turn-1"));
            streaming->beginStreaming();
        } else if (meanwhile == QLatin1String("other workspace")) {
            // Switching workspace does not redirect the send: it still goes to the captured
            // session and the draft is emptied.
            c.view->setWorkspace(c.f.addWorkspace(c.f.makeFolder(QStringLiteral("beta"))));
        }

        // Completes the sign-in through the account store's URL handler, which releases the
        // waiting submit.
        c.f.account->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=abc")));
        QTRY_VERIFY(!c.view->state().isPreparingSend());
        QCOMPARE(c.link.sent.size(), int(sent));
        if (sent) {
            QCOMPARE(c.link.sent.first().text, QStringLiteral("first"));
            QCOMPARE(c.link.sent.first().sessionID, submitted->sessionID());
            QVERIFY(c.link.sent.first().hosted.has_value());
        }
        if (streaming) {
            QCOMPARE(streaming->messages().size(), 1);
            QCOMPARE(streaming->turnStatus(), ChatTurnStatus::streaming);
        }
        QCOMPARE(c.view->state().draft(), draftAfter);
    }

    // Cancelling the sign-in ends the wait: preparation clears without a send and the draft stays
    // for another try.
    void signInCancelled_keepsDraft()
    {
        Chat c(Chat::Account::signedOut, ModelAccessMode::kavri);
        c.view->state().setDraft(QStringLiteral("draft"));
        QVERIFY(c.view->turnActions().submit());
        QCOMPARE(c.f.account->authState(), KavriAccountStore::AuthState::signingIn);
        c.f.account->cancelSignIn();
        QTRY_VERIFY(!c.view->state().isPreparingSend());
        QVERIFY(c.link.sent.isEmpty());
        QCOMPARE(c.view->state().draft(), QStringLiteral("draft"));
    }

    void turnEnd_focusesComposerAndRefreshesBalanceOnlyWhenHostedReady_data()
    {
        // refreshes is true only for hosted mode with a signed-in account; a signed-out hosted
        // account and own keys must not fetch the balance at turn end.
        QTest::addColumn<Chat::Account>("account");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("hosted, signed in") << Chat::Account::signedIn << int(ModelAccessMode::kavri) << true;
        QTest::newRow("hosted, signed out")
            << Chat::Account::signedOut << int(ModelAccessMode::kavri) << false;
        QTest::newRow("own keys, signed in")
            << Chat::Account::signedIn << int(ModelAccessMode::bringYourOwnKey) << false;
    }
    void turnEnd_focusesComposerAndRefreshesBalanceOnlyWhenHostedReady()
    {
        QFETCH(Chat::Account, account);
        QFETCH(int, mode);
        QFETCH(bool, refreshes);
        Chat c(account, ModelAccessMode(mode));
        // Waits out the start-up balance fetch, so the request count taken below starts from a
        // settled value.
        QTRY_VERIFY(!c.f.account->isRefreshingBalance());
        c.view->show();
        QVERIFY(QTest::qWaitForWindowActive(c.view.get()));
        const int before = c.services.count(HostedServices::balancePath);
        ChatSession* session = c.session();
        session->beginTurn(QStringLiteral("q"), QStringLiteral("t"));
        session->beginStreaming();
        // Moving the active pane away first shows that finishing the turn brings both focus and
        // the active pane back to the chat.
        c.f.navigation->setActivePane(ActivePane::preview);
        QVERIFY(!c.edit()->hasFocus());
        // Any refresh that starts toggles isRefreshingBalance, so a non-empty spy means one was
        // started.
        QSignalSpy refreshing(c.f.account.get(), &KavriAccountStore::isRefreshingBalanceChanged);
        // Focus and the active pane change during finishTurn itself; only the balance refresh
        // waits for a posted event.
        session->finishTurn();
        QVERIFY(c.view->state().isComposerFocused());
        QVERIFY(c.edit()->hasFocus());
        QCOMPARE(c.f.navigation->activePane(), ActivePane::chat);
        // The refresh is asked for on the next turn of the event loop: once that has run, it has
        // started or it never will.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(!refreshing.isEmpty(), refreshes);
        QTRY_VERIFY(!c.f.account->isRefreshingBalance());
        // Exactly one more request to the balance path in the hosted signed-in row, and none in
        // the others.
        QCOMPARE(c.services.count(HostedServices::balancePath), before + int(refreshes));
    }

    void workspaceSwitch_keepsDraftAndPanelsAndConfiguresTheNewOne()
    {
        Chat c;
        // historyLoaded comes once per workspace listing, with the workspace id as its first
        // argument.
        QSignalSpy listed(c.f.sessions.get(), &SessionManager::historyLoaded);
        QTRY_COMPARE(listed.size(), 1); // the first workspace's saved chats, listed once
        const Workspace beta = c.f.addWorkspace(c.f.makeFolder(QStringLiteral("beta")));
        c.view->state().setDraft(QStringLiteral("half a thought"));
        c.view->state().setModelPickerOpen(true);
        c.view->state().setHistoryOpen(true);
        ChatSession* alphaSession = c.session();

        // Switching keeps the pane state: draft, picker and history flags carry over, while the
        // palette gets beta's sources and a reload with the kept draft and beta's saved chats are
        // listed.
        c.view->setWorkspace(beta);
        QCOMPARE(c.view->state().draft(), QStringLiteral("half a thought"));
        QCOMPARE(c.edit()->toPlainText(), QStringLiteral("half a thought"));
        QVERIFY(c.view->state().isModelPickerOpen());
        QVERIFY(c.view->state().isHistoryOpen());
        QCOMPARE(c.palette->sources.last(), beta.id);
        QTRY_COMPARE(c.palette->reloads.last(), QStringLiteral("half a thought"));
        QTRY_COMPARE(listed.size(), 2);
        QCOMPARE(listed.last().first().toString(), beta.id);
        // Each workspace keeps its own current session.
        QVERIFY(c.f.sessions->ensureCurrentSession(beta) != alphaSession);

        c.view->setWorkspace(c.workspace);
        QCOMPARE(c.palette->sources.last(), c.workspace.id);
        // A second listing would be read in the background and handed back by now.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(listed.size(), 2); // no second listing of alpha
    }

    void engineState_onlyConnectedReloadsSources_data()
    {
        // Only the connected state reloads the palette's sources; starting, failed and stopped
        // reload nothing.
        QTest::addColumn<SidecarState>("state");
        QTest::addColumn<int>("reloads");
        QTest::newRow("connected") << SidecarState::connected(4242) << 1;
        QTest::newRow("starting") << SidecarState::starting() << 0;
        QTest::newRow("failed") << SidecarState::failed(QStringLiteral("x")) << 0;
        QTest::newRow("stopped") << SidecarState::stopped() << 0;
    }
    void engineState_onlyConnectedReloadsSources()
    {
        QFETCH(SidecarState, state);
        QFETCH(int, reloads);
        Chat c;
        // The workspace's own reload is waited for and then cleared, so only the reload caused by
        // the state change is counted.
        QTRY_COMPARE(c.palette->reloads.size(), 1); // the workspace's own reload
        // Going through starting first makes stopped a change from another state when it is set
        // below.
        if (state.isStopped())
            c.link.setState(SidecarState::starting());
        c.palette->reloads.clear();
        c.view->state().setDraft(QStringLiteral("/s"));
        c.link.setState(state);
        // processEvents runs that next turn, so a count of 0 here means no reload was scheduled.
        QCoreApplication::processEvents(); // a reload waits only for the next turn of the event loop
        QCOMPARE(c.palette->reloads.size(), reloads);
        // The reload carries the current draft "/s".
        if (reloads)
            QCOMPARE(c.palette->reloads.first(), QStringLiteral("/s"));
    }

    void anotherPane_closesPickerAndPaletteButNotHistory()
    {
        Chat c;
        QVERIFY(c.showAndFocus());
        QCOMPARE(c.f.navigation->activePane(), ActivePane::chat);
        c.palette->open = true;
        c.view->state().setModelPickerOpen(true);
        c.view->state().setHistoryOpen(true);
        // Another active pane drops composer focus and closes the picker and the palette, while
        // the history panel stays open.
        c.f.navigation->setActivePane(ActivePane::sidebar);
        QVERIFY(!c.view->state().isComposerFocused());
        QVERIFY(!c.edit()->hasFocus());
        QVERIFY(!c.view->state().isModelPickerOpen());
        QVERIFY(!c.palette->open);
        QVERIFY(c.view->state().isHistoryOpen());

        // A focus request counts only while the chat is the active pane.
        c.f.navigation->setChatFocusRequest(c.f.navigation->chatFocusRequest() + 1);
        QVERIFY(!c.edit()->hasFocus());
        c.f.navigation->setActivePane(ActivePane::chat);
        c.f.navigation->setChatFocusRequest(c.f.navigation->chatFocusRequest() + 1);
        QVERIFY(c.edit()->hasFocus());
    }

    // Escape closes one layer per press in this order: palette, model picker, history panel, then
    // the running turn. The fourth press records the session id in link.cancelled and leaves the
    // turn cancelling, where handleEscape has nothing left and the send button shows Stopping,
    // disabled.
    void escape_closesOneThingPerPressThenStops()
    {
        Chat c;
        QVERIFY(c.showAndFocus());
        c.palette->open = true;
        c.view->state().setModelPickerOpen(true);
        c.view->state().setHistoryOpen(true);
        // A begun turn gives the last Escape something to cancel.
        c.session()->beginTurn(QStringLiteral("q"), QStringLiteral("t"));
        c.press(Qt::Key_Escape);
        QVERIFY(!c.palette->open);
        QVERIFY(c.view->state().isModelPickerOpen());
        c.press(Qt::Key_Escape);
        QVERIFY(!c.view->state().isModelPickerOpen());
        QVERIFY(c.view->state().isHistoryOpen());
        c.press(Qt::Key_Escape);
        QVERIFY(!c.view->state().isHistoryOpen());
        QVERIFY(c.link.cancelled.isEmpty());
        c.press(Qt::Key_Escape);
        QCOMPARE(c.link.cancelled, QStringList{c.session()->sessionID()});
        QCOMPARE(c.session()->turnStatus(), ChatTurnStatus::cancelling);
        QVERIFY(!c.view->handleEscape()); // cancelling: nothing more to do
        const SendButton::Appearance stopping = c.view->composerBox()->sendButton()->appearance();
        QCOMPARE(stopping.help, QStringLiteral("Stopping"));
        QVERIFY(!c.view->composerBox()->sendButton()->isEnabled());
    }

    // A message sent while the engine still lacks the keys (a locked keyring) neither vanishes nor goes
    // to an engine that cannot use them: it waits, the composer says why, and it goes once they came.
    void submit_whileTheEngineAwaitsTheKeys_waitsWithANoticeThenSends()
    {
        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("a"));
        // The link now reports that it still awaits keys, so the submit is parked: preparing,
        // waiting for keys, draft kept and a notice shown.
        c.link.setAwaitsKeys(true);
        QVERIFY(c.showAndFocus());
        c.type(QStringLiteral("hello"));
        c.press(Qt::Key_Return);
        QVERIFY(c.link.sent.isEmpty());
        QVERIFY(c.view->state().isWaitingForKeys());
        QVERIFY(c.view->state().isPreparingSend());
        QCOMPARE(c.view->state().draft(), QStringLiteral("hello"));
        QVERIFY(c.view->noticeView()->isVisible());
        QVERIFY(
            c.view->noticeView()->notice().message.startsWith(QLatin1String("Waiting for your API keys")));
        c.press(Qt::Key_Return); // a second submit is refused meanwhile
        QVERIFY(c.link.sent.isEmpty());

        // Clearing the flag releases the parked submit at once, without a QTRY: the one send goes
        // out, the wait ends and the notice and draft clear.
        c.link.setAwaitsKeys(false);
        QCOMPARE(c.link.sent.size(), 1);
        QCOMPARE(c.link.sent.first().text, QStringLiteral("hello"));
        QVERIFY(!c.view->state().isWaitingForKeys());
        QVERIFY(!c.view->noticeView()->isVisible());
        QVERIFY(c.view->state().draft().isEmpty());
    }

    // A stop while a tool call waits for approval ends that call: its card keeps no Allow and Deny
    // that nobody would listen to any more.
    void escape_duringAnApproval_endsTheCallAndItsButtons()
    {
        Chat c;
        QVERIFY(c.showAndFocus());
        c.session()->beginTurn(QStringLiteral("use a tool"), QStringLiteral("t"));
        // A tool call in the awaiting_approval state gives its card Allow and Deny buttons, which
        // appear in the transcript once it has laid out the new row.
        c.session()->applyToolCall(QStringLiteral("call-1"), QStringLiteral("list_folder"),
                                   QStringLiteral("{}"), QStringLiteral("awaiting_approval"), std::nullopt,
                                   QStringLiteral("t"));
        QTRY_VERIFY(!visibleButtons(c.view->transcript(), QStringLiteral("Allow")).isEmpty());
        // Escape cancels the turn, marks the last message's tool invocation cancelled, and the
        // card then hides both buttons.
        c.press(Qt::Key_Escape);
        QCOMPARE(c.link.cancelled, QStringList{c.session()->sessionID()});
        QCOMPARE(c.session()->messages().last().toolInvocation->state, ToolInvocation::State::cancelled);
        QTRY_VERIFY(visibleButtons(c.view->transcript(), QStringLiteral("Allow")).isEmpty());
        QVERIFY(visibleButtons(c.view->transcript(), QStringLiteral("Deny")).isEmpty());
    }

    // The chat follows every change of the tabs; closing the last one leaves exactly one new tab.
    void closingTheLastTab_leavesOneNewEmptyTab()
    {
        Chat c;
        c.view->show();
        const QString only = c.session()->sessionID();
        QCOMPARE(c.f.sessions->sessions(c.workspace.id).size(), 1);
        // Closing the only tab leaves exactly one session, with a fresh id, and that one is
        // current.
        c.f.sessions->closeSession(only, c.workspace);
        const QList<ChatSession*> tabs = c.f.sessions->sessions(c.workspace.id);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(tabs.first()->sessionID() != only);
        QCOMPARE(c.session(), tabs.first());
    }

    void ctrlReturn_stopsARunningTurn()
    {
        Chat c;
        QVERIFY(c.showAndFocus());
        c.session()->beginTurn(QStringLiteral("q"), QStringLiteral("t"));
        c.type(QStringLiteral("next"));
        // A begun turn is running, so a plain Return neither sends the draft nor stops the turn;
        // Ctrl+Return stops it and the typed draft stays.
        c.press(Qt::Key_Return); // consumed while a turn runs
        QVERIFY(c.link.sent.isEmpty());
        QVERIFY(c.link.cancelled.isEmpty());
        c.press(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(c.link.cancelled.size(), 1);
        QCOMPARE(c.view->state().draft(), QStringLiteral("next"));
    }

    void toolDecisions_answerTheCurrentSession()
    {
        Chat c;
        c.session()->beginTurn(QStringLiteral("use a tool"), QStringLiteral("t"));
        c.session()->applyToolCall(QStringLiteral("call-1"), QStringLiteral("list_folder"),
                                   QStringLiteral("{}"), QStringLiteral("awaiting_approval"), std::nullopt,
                                   QStringLiteral("t"));
        c.view->show();
        QList<QAbstractButton*> allow;
        // The assignment inside QTRY_VERIFY keeps the list from the try that succeeded.
        QTRY_VERIFY(!(allow = visibleButtons(c.view->transcript(), QStringLiteral("Allow"))).isEmpty());
        allow.first()->click();
        visibleButtons(c.view->transcript(), QStringLiteral("Deny")).first()->click();
        // Each decision is recorded as its verb, the session id and the call id, in click order;
        // the Deny button is still visible after the Allow click.
        QCOMPARE(c.link.decisions, (QStringList{"approve " + c.session()->sessionID() + " call-1",
                                                "deny " + c.session()->sessionID() + " call-1"}));
    }

    void picker_choosing_data()
    {
        // signsIn is true only in hosted mode without a stored session, where choosing a model
        // also starts a sign-in.
        QTest::addColumn<Chat::Account>("account");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("own keys") << Chat::Account::none << int(ModelAccessMode::bringYourOwnKey) << false;
        QTest::newRow("hosted, ready") << Chat::Account::signedIn << int(ModelAccessMode::kavri) << false;
        QTest::newRow("hosted, not ready") << Chat::Account::signedOut << int(ModelAccessMode::kavri) << true;
    }
    void picker_choosing()
    {
        QFETCH(Chat::Account, account);
        QFETCH(int, mode);
        QFETCH(bool, signsIn);
        Chat c(account, ModelAccessMode(mode));
        // The later of two new sessions is the one checked as current; the other shows that a
        // choice changes only the current session's model.
        ChatSession* other = c.f.sessions->newSession(c.workspace);
        ChatSession* current = c.f.sessions->newSession(c.workspace);
        const ChatModel otherModel = other->selectedModel();
        c.view->show();
        c.view->composerBox()->modelButton()->click();
        QVERIFY(c.view->state().isModelPickerOpen());
        ModelPickerPanel* picker = c.view->modelPicker();
        QVERIFY(picker->isVisible());
        // Where it settles once it has grown in.
        QTRY_COMPARE(picker->width(), ModelPickerPanel::panelWidth);
        const QRect box(c.view->composerBox()->mapTo(c.view.get(), QPoint(0, 0)),
                        c.view->composerBox()->size());
        // bottom() is the last pixel row, so adding 1 on both sides compares the exclusive bottom
        // edges of the picker and the composer box.
        QTRY_COMPARE(picker->geometry().bottom() + 1, box.bottom() + 1 - 34);
        QCOMPARE(picker->x(), box.x() + 12);

        QSignalSpy notified(current, &ChatSession::selectedModelChanged);
        // Row 3 is the gpt-5.5 row, as the selected-model check below confirms; rows take focus
        // only by Tab.
        OverlayMenuRow* gptRow = picker->rows().at(3);
        QVERIFY(gptRow->focusPolicy() == Qt::TabFocus);
        // Emitting clicked directly runs the row's handler without a mouse press.
        emit gptRow->clicked();
        QCOMPARE(current->selectedModel(), model("gpt-5.5"));
        QCOMPARE(other->selectedModel(), otherModel);
        // The choice is also written to settings under chatDefaultModel, and the session reports
        // exactly one change.
        QCOMPARE(c.f.settings->string(SettingsKeys::chatDefaultModel), QStringLiteral("gpt-5.5"));
        QCOMPARE(notified.size(), 1);
        QVERIFY(!c.view->state().isModelPickerOpen());
        QTRY_VERIFY(!picker->isVisible());
        // Hosted mode without a session starts a sign-in on the choice and opens one page; the
        // other rows open none.
        QCOMPARE(c.f.account->authState() == KavriAccountStore::AuthState::signingIn, signsIn);
        QCOMPARE(c.services.opened.size(), int(signsIn));
        QVERIFY(gptRow->isSelected());
        QVERIFY(!gptRow->showsAccessory());

        // Choosing it again closes the picker and stores it again, without telling the session.
        c.f.settings->setValue(SettingsKeys::chatDefaultModel, QStringLiteral("claude-haiku-4.5"));
        c.view->toggleModelPicker();
        emit gptRow->clicked();
        // The notification count stays at 1, because the session's model did not change.
        QCOMPARE(notified.size(), 1);
        QCOMPARE(c.f.settings->string(SettingsKeys::chatDefaultModel), QStringLiteral("gpt-5.5"));
        QVERIFY(!c.view->state().isModelPickerOpen());
    }

    // A click on a reply's text does what a click on the transcript's empty space does: the model
    // picker closes and the composer takes the keys. Dragging over the text selects it and leaves
    // both as they were.
    void clickOnAReplysText_activatesTheComposer()
    {
        Chat c;
        QVERIFY(c.showAndFocus());
        // setMessages replaces the transcript; the reply's row holds a QTextEdit whose viewport
        // receives the mouse events below.
        c.session()->setMessages({ChatMessage::make(ChatMessage::Role::user, QStringLiteral("A question")),
                                  ChatMessage::make(ChatMessage::Role::assistant,
                                                    QStringLiteral("A reply of several words to select."))});
        const QUuid replyID = c.session()->messages().last().id;
        QTextEdit* text = nullptr;
        QTRY_VERIFY(c.view->transcript()->rowForID(replyID) &&
                    (text = c.view->transcript()->rowForID(replyID)->findChild<QTextEdit*>()));
        QTRY_VERIFY(text->isVisible());
        QWidget* surface = text->viewport();
        const int y = surface->height() / 2;
        c.view->toggleModelPicker();
        QVERIFY(c.view->state().isModelPickerOpen());

        // Events are sent straight to the viewport, so press, move and release form one drag.
        const auto send = [surface](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                    Qt::MouseButtons held) {
            QMouseEvent event(type, at, surface->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(surface, &event);
        };
        // Press at x 2, move to x 60 with the button held, release: a drag that selects text and
        // must leave the picker open.
        send(QEvent::MouseButtonPress, QPoint(2, y), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(60, y), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(60, y), Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
        QVERIFY(text->textCursor().hasSelection());
        QVERIFY(c.view->state().isModelPickerOpen());

        // A plain click without movement counts as an activation: the picker closes, the composer
        // takes focus and the chat becomes the active pane.
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(10, y));
        QTRY_VERIFY(!c.view->state().isModelPickerOpen());
        QVERIFY(c.edit()->hasFocus());
        QCOMPARE(c.f.navigation->activePane(), ActivePane::chat);
    }

    void picker_rowsFollowKeysAndMode()
    {
        // With one key set, the gpt-5.5 row at index 3 needs a key and the row at index 1 is the
        // selected default; the second key clears that accessory, and hosted mode turns it into
        // Sign in and hides the selected row's accessory.
        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("a"));
        c.view->toggleModelPicker();
        ModelPickerPanel* picker = c.view->modelPicker();
        QCOMPARE(picker->header()->detail(), QStringLiteral("BYOK"));
        QCOMPARE(picker->rows().at(3)->accessory(), QStringLiteral("Needs key"));
        QVERIFY(picker->rows().at(1)->isSelected());
        QCOMPARE(picker->rows().at(1)->accessibleDescription(), QStringLiteral("Selected"));
        c.f.apiKeys->setOpenaiAPIKey(QStringLiteral("o"));
        QCOMPARE(picker->rows().at(3)->accessory(), std::nullopt);
        c.f.modelAccess->setMode(ModelAccessMode::kavri);
        QCOMPARE(picker->header()->detail(), QStringLiteral("Kavri"));
        QCOMPARE(picker->rows().at(3)->accessory(), QStringLiteral("Sign in"));
        QVERIFY(!picker->rows().at(1)->showsAccessory());
    }

    void notice_followsStoresAndActs_data()
    {
        // settingsShown is the expected number of settings requests: none when a key is saved, one
        // when switching leaves no usable key.
        QTest::addColumn<bool>("keySaved");
        QTest::addColumn<int>("settingsShown");
        QTest::newRow("own-keys button with the key saved") << true << 0;
        QTest::newRow("own-keys button without the key") << false << 1;
    }
    void notice_followsStoresAndActs()
    {
        QFETCH(bool, keySaved);
        QFETCH(int, settingsShown);
        // Hosted mode without account services shows a notice with no buttons, saying sign-in is
        // not configured.
        Chat c(Chat::Account::none, ModelAccessMode::kavri);
        c.view->show();
        ComposerNotice* notice = c.view->noticeView();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->notice().message,
                 QStringLiteral("Kavri account sign-in is not configured for this build."));
        QVERIFY(notice->visibleButtons().isEmpty());
        if (keySaved)
            c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("a"));

        // The own-keys action as the out-of-credits banner offers it.
        c.view->switchToOwnKeys();
        // The mode changes in the store and is written to settings as the string
        // "bringYourOwnKey".
        QCOMPARE(c.f.modelAccess->mode(), ModelAccessMode::bringYourOwnKey);
        QCOMPARE(c.f.settings->string(SettingsKeys::modelAccessMode), QStringLiteral("bringYourOwnKey"));
        QCOMPARE(c.settingsShown, settingsShown);
        QCOMPARE(notice->isVisible(), !keySaved);
        // Without a key the notice becomes a settings notice, and its first button requests
        // settings a second time.
        if (!keySaved) {
            QCOMPARE(notice->notice().kind, ComposerNoticeModel::Kind::settings);
            notice->visibleButtons().first()->click();
            QCOMPARE(c.settingsShown, 2);
        }
    }

    void addCredits_opensOnlyAWebPage_data()
    {
        // local selects the local development environment and opened says whether the opener got
        // the URL: https opens anywhere, http only in local development, and file or other schemes
        // never.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://kavri.example/account" << false << true;
        QTest::newRow("http in production") << "http://kavri.example/account" << false << false;
        QTest::newRow("http in local development") << "http://127.0.0.1:3000/account" << true << true;
        QTest::newRow("file") << "file:///etc/passwd" << true << false;
        QTest::newRow("other scheme") << "javascript:alert(1)" << false << false;
    }
    void addCredits_opensOnlyAWebPage()
    {
        QFETCH(QString, url);
        QFETCH(bool, local);
        QFETCH(bool, opened);
        Chat c;
        AppConfig config = c.f.account->config();
        config.accountURL = QUrl(url);
        config.environment = local ? AppConfig::Environment::local : AppConfig::Environment::production;
        // The view is destroyed before the account store it uses is replaced, then rebuilt over a
        // store made from the changed config.
        c.view.reset();
        c.f.account = std::make_unique<KavriAccountStore>(config);
        c.view = std::make_unique<WorkspaceChatView>(c.workspace, c.f.stores(), c.resizing, c.link);
        // The opener captures c by reference and records instead of opening.
        c.view->setURLOpener([&](const QUrl& u) { c.openedPages.append(u); });
        c.view->openAddCredits();
        QCOMPARE(c.openedPages.size(), int(opened));
    }

    void openHistoryEntry_opensTheChatInATabAndFocusesComposer()
    {
        Chat c;
        QVERIFY(c.showAndFocus());
        c.f.navigation->setActivePane(ActivePane::sidebar);
        c.view->state().setHistoryOpen(true);
        c.view->state().setModelPickerOpen(true);
        // A one-line JSON Lines transcript with a single user message is written into the
        // fixture's directory.
        const QString path = c.f.dir.filePath(QStringLiteral("saved.jsonl"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"type":"user","message":{"content":"from before"}})"
                   "\n");
        file.close();
        ChatHistoryEntry entry;
        entry.sessionID = QStringLiteral("saved-1");
        entry.url = QUrl::fromLocalFile(path);
        // Opening the entry adds a tab next to the existing one and makes it current; the picker
        // closes and the composer gets focus in the chat pane, which was not active before.
        c.view->openHistoryEntry(entry);
        // The panel closes at once; the chat opens once its transcript is read off the UI thread.
        QVERIFY(!c.view->state().isHistoryOpen());
        QTRY_COMPARE(c.f.sessions->currentSessionID(c.workspace).value_or(QString()),
                     QStringLiteral("saved-1"));
        QCOMPARE(c.session()->messages().size(), 1);
        QCOMPARE(c.f.sessions->sessions(c.workspace.id).size(), 2);
        QVERIFY(!c.view->state().isModelPickerOpen());
        QCOMPARE(c.f.navigation->activePane(), ActivePane::chat);
        QVERIFY(c.edit()->hasFocus());

        // A saved chat that cannot be read opens empty.
        entry.sessionID = QStringLiteral("saved-2");
        // missing.jsonl is never written, so the read fails and the session opens with no
        // messages.
        entry.url = QUrl::fromLocalFile(c.f.dir.filePath(QStringLiteral("missing.jsonl")));
        c.view->openHistoryEntry(entry);
        QTRY_COMPARE(c.f.sessions->currentSessionID(c.workspace).value_or(QString()),
                     QStringLiteral("saved-2"));
        QVERIFY(c.session()->messages().isEmpty());
    }

    // A read that lands after the pane moved to another workspace is dropped, not opened there.
    void openHistoryEntry_readLandingAfterWorkspaceChangeIsDropped()
    {
        Chat c;
        const QString path = c.f.dir.filePath(QStringLiteral("late.jsonl"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"type":"user","message":{"content":"late"}})"
                   "\n");
        file.close();
        ChatHistoryEntry entry;
        entry.sessionID = QStringLiteral("late-1");
        entry.url = QUrl::fromLocalFile(path);
        const Workspace other = c.f.addWorkspace(c.f.makeFolder(QStringLiteral("beta")));
        c.view->openHistoryEntry(entry);
        // True while the read runs; switching workspace abandons it.
        QVERIFY(c.view->isOpeningHistoryEntry());
        c.view->setWorkspace(other);
        QTRY_VERIFY(!c.view->isOpeningHistoryEntry());
        // The read has ended and what it would deliver has been handed on.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!c.f.sessions->sessionWithID(QStringLiteral("late-1")));
    }

    // The model picker grows in from its bottom-leading corner while it fades in, the recent-chats
    // panel fades; both go the same way. Under reduce motion they come and go at once.
    void panels_comeAndGoWithTheirTransition_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("picker") << "picker" << false;
        QTest::newRow("picker, reduce motion") << "picker" << true;
        QTest::newRow("history") << "history" << false;
        QTest::newRow("history, reduce motion") << "history" << true;
    }
    void panels_comeAndGoWithTheirTransition()
    {
        QFETCH(QString, panel);
        QFETCH(bool, reduceMotion);
        // The motion preference is shared by the whole process; the guard resets it when the test
        // returns, also on a failed check.
        MotionPreference::shared().setReduceMotion(reduceMotion);
        const auto motionBack = qScopeGuard([] { MotionPreference::shared().setReduceMotion(false); });
        Chat c;
        c.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.view.get()));
        const bool picker = panel == QLatin1String("picker");
        const auto setOpen = [&](bool open) {
            if (picker)
                c.view->state().setModelPickerOpen(open);
            else
                c.view->state().setHistoryOpen(open);
        };

        setOpen(true);
        // QPointer, because the history panel is deleted after it closes and the pointer must then
        // read as null.
        QPointer<QWidget> shown =
            picker ? static_cast<QWidget*>(c.view->modelPicker()) : c.view->historyPanel();
        QVERIFY(shown && shown->isVisible());
        // Full size: the picker's fixed width with its hinted height, or the history panel's fixed
        // width and height.
        const QSize full = picker ? QSize(ModelPickerPanel::panelWidth, shown->sizeHint().height())
                                  : QSize(ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight);
        if (reduceMotion) {
            QVERIFY(!shown->graphicsEffect());
            QCOMPARE(shown->size(), full);
        } else {
            // While the transition runs the panel carries an opacity effect below 1; the picker is
            // also narrower than its full width because it grows, while the history panel only
            // fades.
            auto* fade = qobject_cast<QGraphicsOpacityEffect*>(shown->graphicsEffect());
            QVERIFY(fade);
            QVERIFY(fade->opacity() < 1);
            QCOMPARE(shown->size().width() < full.width(), picker);
            // The effect is removed once the transition ends, and the panel then has its full
            // size.
            QTRY_VERIFY(!shown->graphicsEffect());
            QCOMPARE(shown->size(), full);
        }
        const QRect settled = shown->geometry();
        if (picker) {
            const QRect box(c.view->composerBox()->mapTo(c.view.get(), QPoint(0, 0)),
                            c.view->composerBox()->size());
            // The settled picker's bottom-left corner matches the same offsets from the composer
            // box that picker_choosing checks.
            QCOMPARE(settled.bottomLeft(), QPoint(box.x() + 12, box.bottom() - 34));
        }

        // With motion, closing animates with the effect back on and the panel still visible, and
        // the picker keeps its bottom-left corner in place; under reduce motion it hides at once.
        setOpen(false);
        if (reduceMotion) {
            QVERIFY(!shown || !shown->isVisible());
        } else {
            QVERIFY(shown && shown->isVisible());
            QVERIFY(shown->graphicsEffect());
            if (picker)
                QCOMPARE(shown->geometry().bottomLeft(), settled.bottomLeft());
            QTRY_VERIFY(!shown || !shown->isVisible());
        }
        // Once closed, the view keeps no history panel.
        if (!picker)
            QVERIFY(!c.view->historyPanel());
    }

    // The history flag shows the panel near the top trailing corner over a layer that closes it.
    void historyFlag_showsPanelAndTapOutsideCloses()
    {
        Chat c;
        c.view->show();
        QVERIFY(!c.view->historyPanel());
        c.view->state().setHistoryOpen(true);
        QVERIFY(c.view->historyPanel());
        QVERIFY(c.view->historyPanel()->isVisible());
        // 44 from the top and 10 from the right edge; right() is the last pixel column, hence
        // width - 10 - 1.
        QCOMPARE(c.view->historyPanel()->geometry().top(), 44);
        QCOMPARE(c.view->historyPanel()->geometry().right(), c.view->width() - 10 - 1);
        QCOMPARE(c.view->historyPanel()->size(),
                 QSize(ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight));
        // The widget under a point left of the panel; a click there closes the history and removes
        // the panel.
        QWidget* under = c.view->childAt(20, 300);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(c.view.get(), QPoint(20, 300)));
        QVERIFY(!c.view->state().isHistoryOpen());
        QVERIFY(!c.view->historyPanel());
    }

    // A clipboard with no data at all (its owner went away) pastes nothing; Qt's own paste crashed on it.
    void composerPaste_data()
    {
        QTest::addColumn<bool>("withText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty clipboard") << false << QStringLiteral("draft");
        QTest::newRow("text") << true << QStringLiteral("draft and more");
    }

    void composerPaste()
    {
        QFETCH(bool, withText);
        QFETCH(QString, expected);
        Chat c;
        c.view->show();
        ComposerEdit* edit = c.edit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("draft"));
        // The clipboard takes ownership of the QMimeData; without setText it carries no data at
        // all.
        auto* data = new QMimeData;
        if (withText)
            data->setText(QStringLiteral(" and more"));
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // An empty clipboard leaves "draft" as typed; text goes in at the caret after it.
        QCOMPARE(edit->toPlainText(), expected);
    }

    // A paste larger than one message may carry is refused and the notice says the limit; the next
    // change of the text takes the notice away. Every UTF-16 unit is one to three UTF-8 bytes: the
    // bound is counted in bytes, not in characters.
    void composerPaste_overTheMessageBound_isRefusedWithANotice_data()
    {
        // Each row just exceeds maxPasteBytes: one-byte characters at maxPasteBytes + 1 units, and
        // U+20AC, three UTF-8 bytes each, at maxPasteBytes / 3 + 1 units, whose UTF-8 size is at
        // least maxPasteBytes + 1.
        QTest::addColumn<QChar>("unit");
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("one byte each, one over") << QChar(u'a') << qsizetype(ComposerEdit::maxPasteBytes + 1);
        QTest::newRow("three bytes each, just over")
            << QChar(u'\u20ac') << qsizetype(ComposerEdit::maxPasteBytes / 3 + 1);
    }

    void composerPaste_overTheMessageBound_isRefusedWithANotice()
    {
        QFETCH(QChar, unit);
        QFETCH(qsizetype, length);
        Chat c;
        c.view->show();
        ComposerEdit* edit = c.edit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("draft"));
        // The limit in this message is the one the notice must show; checking first that it is
        // absent proves the paste raised it.
        const QString refused =
            QStringLiteral("Nothing was pasted: a message can hold at most 64 MB of text.");
        QVERIFY(c.view->noticeView()->notice().message != refused);
        {
            auto* data = new QMimeData;
            data->setText(QString(length, unit));
            QGuiApplication::clipboard()->setMimeData(data);
        }
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Cleared right after the paste, so the large text does not stay on the clipboard.
        QGuiApplication::clipboard()->clear();
        QCOMPARE(edit->toPlainText(), QStringLiteral("draft"));
        // A refused paste starts no sliced insertion, and the field keeps "draft".
        QVERIFY(!edit->isPasting());
        ComposerNotice* notice = c.view->noticeView();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->notice().message, refused);
        QVERIFY(notice->visibleButtons().isEmpty());
        // Any edit after the refusal takes the notice away, and the draft holds the typed text.
        QTest::keyClicks(edit, QStringLiteral("!"));
        QVERIFY(!notice->isVisible() || notice->notice().message != refused);
        QCOMPARE(c.view->state().draft(), QStringLiteral("draft!"));
    }

    // A long paste goes in over many turns, at the cursor: the composer holds only part of it when the
    // key has been handled, takes no input meanwhile, and the draft takes the whole text once, at the
    // end, rather than after every slice. Return while it goes in sends nothing.
    void composerPaste_longText_goesInSliced()
    {
        Chat c;
        c.view->show();
        ComposerEdit* edit = c.edit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("ab"));
        // The caret goes back one step, between "a" and "b", so the paste must land in the middle.
        QTest::keyClick(edit, Qt::Key_Left);
        QString text;
        // Lines are appended until the text has at least 4 * 1024 * 1024 UTF-16 units, enough that
        // the composer slices it.
        for (int line = 0; text.size() < 4 * 1024 * 1024; ++line)
            text += QStringLiteral("line %1 of the pasted log\n").arg(line);
        {
            auto* data = new QMimeData;
            data->setText(text);
            QGuiApplication::clipboard()->setMimeData(data);
        }
        QSignalSpy drafts(&c.view->state(), &ChatPaneState::draftChanged);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Right after the key the composer is pasting, read-only and holds less than the whole
        // text; characterCount includes the final paragraph separator, hence the - 1.
        QVERIFY(edit->isPasting());
        QVERIFY(edit->isReadOnly());
        QVERIFY(edit->document()->characterCount() - 1 < text.size());
        // Return during the paste is swallowed, and nothing is sent.
        QTest::keyClick(edit, Qt::Key_Return);
        // Up to 60 seconds for the slices to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!edit->isPasting(), 60000);
        QGuiApplication::clipboard()->clear();
        QVERIFY(!edit->isReadOnly());
        QVERIFY(c.link.sent.isEmpty());
        const QString expected = QLatin1Char('a') + text + QLatin1Char('b');
        QCOMPARE(edit->toPlainText(), expected);
        QCOMPARE(c.view->state().draft(), expected);
        // draftChanged fired once, at the end, not after each slice.
        QCOMPARE(drafts.count(), 1);
        // The caret sits after the pasted text: 1 for the "a" plus the text's length.
        QCOMPARE(edit->textCursor().position(), 1 + int(text.size()));
        // One step of undo takes the whole paste back.
        edit->undo();
        QCOMPARE(edit->toPlainText(), QStringLiteral("ab"));
    }

    // A line too long to lay out within a frame (a pasted blob) is held whole: the field shows its head
    // and a line saying so, read-only, while the draft, Return and copying take the whole text, and
    // Backspace removes it whole. A short paste then goes in as ever.
    void composerPaste_longLine_isHeldAndShownCut()
    {
        Chat c;
        c.f.apiKeys->setAnthropicAPIKey(QStringLiteral("k"));
        QVERIFY(c.showAndFocus());
        ComposerEdit* edit = c.edit();
        // longestShownLine is the longest line the field lays out; the paste has a line four times
        // that, then CRLF and a short line.
        const qsizetype limit = ComposerEdit::longestShownLine;
        const auto putOnClipboard = [](const QString& text) {
            auto* data = new QMimeData;
            data->setText(text);
            QGuiApplication::clipboard()->setMimeData(data);
        };
        c.type(QStringLiteral("see: "));
        putOnClipboard(QString(4 * limit, u'x') + QStringLiteral("\r\nend"));
        c.press(Qt::Key_V, Qt::ControlModifier);
        // The held text has the CRLF turned into a single line break.
        const QString whole = QStringLiteral("see: ") + QString(4 * limit, u'x') + QStringLiteral("\nend");
        QVERIFY(edit->holdsLongText());
        QVERIFY(!edit->isPasting());
        QCOMPARE(edit->text(), whole);
        QCOMPARE(c.view->state().draft(), whole);
        const QString shown = edit->toPlainText();
        // The field shows the first limit characters, a line break and the notice built from the
        // limit and the whole length.
        QCOMPARE(shown,
                 whole.first(limit) + QLatin1Char('\n') + ComposerEdit::heldNotice(limit, whole.size()));
        // Held text makes the field grow to its maximum line count.
        QTRY_COMPARE(edit->height(), edit->heightForLines(ComposerEdit::maxLines));

        // The notice says what the keys do, and no key puts the caret on it: the caret stays at the end
        // of the shown text, where a paste goes.
        QVERIFY(ComposerEdit::heldNotice(limit, whole.size())
                    .contains(QLatin1String(
                        "Typing is paused: Backspace or Delete clears it, a paste goes after it.")));
        QCOMPARE(edit->textCursor().position(), int(limit));
        QTRY_COMPARE(edit->height(), edit->heightForLines(ComposerEdit::maxLines));
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        QVERIFY(edit->cursorRect(end).bottom() <= edit->viewport()->height()); // the notice in view
        QVERIFY(edit->cursorRect().top() >= 0);                                // and the caret
        // Each move or selection key must leave both caret and anchor within the shown head, never
        // on the notice line.
        const std::pair<int, Qt::KeyboardModifiers> moves[] = {
            {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down, Qt::NoModifier},
            {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_Down, Qt::ShiftModifier},  {Qt::Key_A, Qt::ControlModifier}};
        for (const auto& [key, modifiers] : moves) {
            c.press(Qt::Key(key), modifiers);
            QVERIFY2(edit->textCursor().position() <= limit, qPrintable(QString::number(key)));
            QVERIFY(edit->textCursor().anchor() <= limit);
        }
        QCOMPARE(edit->textCursor().selectionStart(), 0); // Select All still takes the text

        // Typing and line breaks do not reach a text the field does not show.
        c.press(Qt::Key_Right);
        c.type(QStringLiteral("abc"));
        c.press(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(edit->text(), whole);
        QCOMPARE(edit->toPlainText(), shown);

        // Copying all gives the whole held text, with the CRLF already turned into a line break.
        c.press(Qt::Key_A, Qt::ControlModifier);
        c.press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);

        // One Backspace clears the held text, makes the field writable again and empties the
        // draft.
        c.press(Qt::Key_Backspace);
        QVERIFY(!edit->holdsLongText());
        QVERIFY(!edit->isReadOnly());
        QVERIFY(edit->toPlainText().isEmpty());
        QVERIFY(c.view->state().draft().isEmpty());
        // Undo does not bring the shown head back as a text of its own.
        c.press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(edit->toPlainText().isEmpty());

        // A short paste after that goes in normally and is not held.
        putOnClipboard(QStringLiteral("short"));
        c.press(Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QVERIFY(!edit->holdsLongText());
        QCOMPARE(edit->toPlainText(), QStringLiteral("short"));
        QCOMPARE(c.view->state().draft(), QStringLiteral("short"));

        // A restored draft with such a line is held too; Return sends all of it and frees the field.
        c.view->state().setDraft(whole);
        QVERIFY(edit->holdsLongText());
        QCOMPARE(edit->toPlainText(), shown);
        // Return sends the whole held text, not the shown head, and frees the field.
        c.press(Qt::Key_Return);
        QCOMPARE(c.link.sent.size(), 1);
        QCOMPARE(c.link.sent.first().text, whole);
        QVERIFY(!edit->holdsLongText());
        QVERIFY(edit->toPlainText().isEmpty());
        QVERIFY(!edit->isReadOnly());
    }

    void composerHeight_growsFromTwoToEightLines()
    {
        Chat c;
        c.view->show();
        ComposerEdit* edit = c.edit();
        // The empty field's height, which must equal two lines and be at least minHeight.
        const int two = edit->height();
        QCOMPARE(two, edit->heightForLines(2));
        QVERIFY(two >= ComposerEdit::minHeight);
        c.view->state().setDraft(QStringLiteral("1\n2\n3\n4"));
        QTRY_COMPARE(edit->height(), edit->heightForLines(4));
        // Eleven lines are capped at eight lines' height.
        c.view->state().setDraft(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11"));
        QTRY_COMPARE(edit->height(), edit->heightForLines(8));
        // Beyond eight lines it scrolls under the thin overlay scroller, never the desktop's bar.
        QVERIFY(!edit->verticalScrollBar()->isVisible());
        QVERIFY(edit->scroller() && edit->scroller()->isVisible());
        QTRY_VERIFY(edit->scroller()->maximum() > 0);
        // Emptying the draft brings the height back to the two-line value measured at the start.
        c.view->state().setDraft(QString());
        QTRY_COMPARE(edit->height(), two);
    }

private:
    // Collects every button with exactly this text that is visible; findChildren searches
    // recursively, so buttons inside transcript cards are found too.
    static QList<QAbstractButton*> visibleButtons(QWidget* root, const QString& text)
    {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (b->text() == text && b->isVisible())
                out.append(b);
        }
        return out;
    }
};

// QTEST_MAIN builds the application object the widgets need and runs each private slot as a test,
// once per data row where a _data slot exists.
QTEST_MAIN(TestWorkspaceChat)
#include "tst_workspacechat.moc"
