#include "ChatFixture.h"

#include "chat/SignInWelcomeView.h"
#include "chat/WelcomeActionButton.h"
#include "chat/WorkspaceWelcomeView.h"
#include "components/SidebarToggleButton.h"
#include "platform/SettingsKeys.h"
#include "theme/AppPalette.h"

#include <QAbstractButton>
#include <QHoverEvent>
#include <QLabel>
#include <QTest>

namespace {

void hover(QWidget* widget, bool enter)
{
    QHoverEvent event(enter ? QEvent::HoverEnter : QEvent::HoverLeave, QPointF(5, 5), QPointF(5, 5),
                      QPointF(-1, -1));
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The welcome screen of the chat pane and the full-window sign-in screen.
class TestWelcomeViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void welcomeTopRow_keepsItsHeightInBothSidebarStates_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("sidebar shown") << false;
        QTest::newRow("sidebar collapsed") << true;
    }
    void welcomeTopRow_keepsItsHeightInBothSidebarStates()
    {
        QFETCH(bool, collapsed);
        AppStoresFixture f;
        f.settings->setValue(SettingsKeys::layoutSidebarCollapsed, collapsed);
        int toggled = 0;
        AppActions actions;
        actions.toggleSidebar = [&] { ++toggled; };
        WorkspaceWelcomeView view(actions, f.stores());
        view.resize(900, 700);
        view.show();
        QCoreApplication::processEvents();
        QCOMPARE(view.topRow()->height(), WorkspaceWelcomeView::topRowHeight);
        QCOMPARE(view.sidebarToggle()->isVisible(), collapsed);
        if (collapsed) {
            QVERIFY(view.sidebarToggle()->x() >= WorkspaceWelcomeView::collapsedLead);
            view.sidebarToggle()->click();
            QCOMPARE(toggled, 1);
        }
        QCOMPARE(view.column()->width(), WorkspaceWelcomeView::columnWidth);
        QCOMPARE(view.column()->geometry().center().x(), view.rect().center().x());
    }

    void welcomeButtons_hoverFills()
    {
        AppStoresFixture f;
        WorkspaceWelcomeView view(AppActions{}, f.stores());
        WelcomeActionButton* primary = view.newWorkspaceButton();
        WelcomeActionButton* other = view.openWorkspaceButton();
        QCOMPARE(primary->size(), QSize(178, 40));
        QCOMPARE(primary->fillColor(), AppPalette::primary().resolve(primary));
        hover(primary, true);
        QCOMPARE(primary->fillColor(), AppPalette::primary().resolve(primary, 0.9));
        QCOMPARE(other->fillColor(), AppPalette::input().resolve(other, 0.55));
        hover(other, true);
        QCOMPARE(other->fillColor(), AppPalette::accent().resolve(other));
    }

    void signIn_signingInShowsFaceWithCancel()
    {
        AppStoresFixture f;
        HostedServices services;
        services.install(f, false);
        QTRY_COMPARE(f.account->authState(), KavriAccountStore::AuthState::signedOut);
        SignInWelcomeView view(f.stores());
        view.resize(800, 600);
        view.show();
        QVERIFY(view.signInButton()->isVisible());
        QVERIFY(!view.signingInFace()->isVisible());
        QVERIFY(!view.cancelButton()->isVisible());

        view.signInButton()->click();
        QCOMPARE(services.opened.size(), 1);
        QCOMPARE(f.account->authState(), KavriAccountStore::AuthState::signingIn);
        QVERIFY(!view.signInButton()->isVisible());
        QVERIFY(view.signingInFace()->isVisible());
        // The face is not a button: the sign-in cannot be started twice from it.
        QVERIFY(!qobject_cast<QAbstractButton*>(view.signingInFace()));
        QVERIFY(view.cancelButton()->isVisible());

        // A browser tab closed by the user never reports back; Cancel ends the wait without an error.
        view.cancelButton()->click();
        QCOMPARE(f.account->authState(), KavriAccountStore::AuthState::signedOut);
        QVERIFY(view.signInButton()->isVisible());
        QVERIFY(!view.cancelButton()->isVisible());
        QVERIFY(!view.errorLabel()->isVisible());
    }

    void signIn_longErrorWrapsWithin320()
    {
        QLabel* label = nullptr;
        AppStoresFixture f;
        SignInWelcomeView view(f.stores());
        label = view.errorLabel();
        QVERIFY(label->wordWrap());
        QCOMPARE(label->maximumWidth(), SignInWelcomeView::errorWidth);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        f.account->setLastError(
            QStringLiteral("The sign-in failed because the server answered with an error. ").repeated(4));
        view.resize(900, 600);
        view.show();
        QCoreApplication::processEvents();
        QVERIFY(label->isVisible());
        QVERIFY(label->width() <= SignInWelcomeView::errorWidth);
        QVERIFY(label->height() > 2 * label->fontMetrics().height());
        // Every wrapped line gets its room: none is cut off below.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
    }
};

QTEST_MAIN(TestWelcomeViews)
#include "tst_welcomeviews.moc"
