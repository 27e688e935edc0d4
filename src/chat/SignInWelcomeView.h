#pragma once

#include "stores/AppStores.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The full-window sign-in screen shown while the hosted account asks for a sign-in. A stand-in for the
// real screen: a title, the "Sign in with Google" button that starts the browser sign-in, and the
// account's last error.
class SignInWelcomeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInWelcomeView)

public:
    explicit SignInWelcomeView(const AppStores& stores, QWidget* parent = nullptr);

    QPushButton* signInButton() const { return m_signIn; }
    QLabel* errorLabel() const { return m_error; }

private:
    void refresh();

    AppStores m_stores;
    QPushButton* m_signIn;
    QLabel* m_status;
    QLabel* m_error;
};
