/*
 * Drives the full-window sign-in screen through a complete sign-in round trip and checks how it
 * shows errors. The first test moves the account store from signed out to signing in with the
 * button, then back with Cancel. It checks the visibility of the button, the signing-in face, the
 * Cancel button and the error label at each step. The second checks that a long error wraps within
 * errorWidth and gets the full height of its wrapped lines.
 */
#include "../chat/ChatFixture.h"

#include "app/SignInWelcomeView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

// The full-window sign-in screen.
class TestSignInWelcomeView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signIn_signingInShowsFaceWithCancel()
    {
        AppStoresFixture f;
        HostedServices services;
        // The account's signed-out state is reached asynchronously after install, so the next line
        // polls for it.
        services.install(f, false);
        QTRY_COMPARE(f.account->authState(), KavriAccountStore::AuthState::signedOut);
        SignInWelcomeView view(f.stores());
        view.resize(800, 600);
        view.show();
        QVERIFY(view.signInButton()->isVisible());
        QVERIFY(!view.signingInFace()->isVisible());
        QVERIFY(!view.cancelButton()->isVisible());

        view.signInButton()->click();
        // Exactly one thing is opened per click.
        QCOMPARE(services.opened.size(), 1);
        QCOMPARE(f.account->authState(), KavriAccountStore::AuthState::signingIn);
        QVERIFY(!view.signInButton()->isVisible());
        QVERIFY(view.signingInFace()->isVisible());
        // The face is not a button: the sign-in cannot be started twice from it.
        QVERIFY(!qobject_cast<QAbstractButton*>(view.signingInFace()));
        QVERIFY(view.cancelButton()->isVisible());

        // A browser tab closed by the user never reports back; Cancel ends the wait without an error.
        view.cancelButton()->click();
        // Cancel returns the store to signed out and leaves no error shown.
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
        // The label's cap is the class constant, so the test follows it if the value changes.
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
        // The repeated message cannot fit in two lines at this width, so the label must have
        // wrapped to at least three.
        QVERIFY(label->height() > 2 * label->fontMetrics().height());
        // Every wrapped line gets its room: none is cut off below.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
    }
};

QTEST_MAIN(TestSignInWelcomeView)
#include "tst_signinwelcomeview.moc"
