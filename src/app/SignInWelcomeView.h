#pragma once

#include "engine/AppStores.h"

#include <QWidget>

class BusyIndicator;
class QAbstractButton;
class QLabel;

// The full-window sign-in screen shown while the hosted account is signed out or signing in: the
// logo, a greeting, and either "Sign in with Google" or, while the browser sign-in runs, a
// "Signing in..." face that cannot be pressed, with "Cancel" beside it (a browser tab closed by the
// user never reports back, so the wait can always be ended here). The account's last error shows
// below in at most 320 points, wrapped and centred.
class SignInWelcomeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInWelcomeView)

public:
    static constexpr int controlWidth = 220;
    static constexpr int controlHeight = 40;
    static constexpr int errorWidth = 320;

    explicit SignInWelcomeView(const AppStores& stores, QWidget* parent = nullptr);

    QAbstractButton* signInButton() const { return m_signIn; }
    QWidget* signingInFace() const { return m_signingIn; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppStores m_stores;
    QAbstractButton* m_signIn;
    QWidget* m_signingIn;
    BusyIndicator* m_spinner;
    QAbstractButton* m_cancel;
    QLabel* m_error;
};
