#pragma once

#include "chat/composer/ComposerNoticeModel.h"

#include <QWidget>

class NoticeLinkButton;
class QHBoxLayout;
class QLabel;
class SymbolImage;

// The one-line banner above the composer's input box: a symbol, the message and the action that fixes
// it ("Settings", "Sign In", or the own-keys button, "·" and "Add Credits"). It holds no state of its
// own beyond the notice it shows; the chat sets a new one whenever the stores change.
class ComposerNotice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerNotice)

public:
    static constexpr int minHeight = 30;
    static constexpr qreal cornerRadius = 6;
    static inline const QString ownKeysTitle = QStringLiteral("Use own API key");

    explicit ComposerNotice(QWidget* parent = nullptr);

    void setNotice(const ComposerNoticeModel& notice);
    const ComposerNoticeModel& notice() const { return m_notice; }
    // The buttons shown now, left to right.
    QList<NoticeLinkButton*> visibleButtons() const;

    static QString symbolFor(ComposerNoticeModel::Kind kind);

Q_SIGNALS:
    // The notice's buttons, pressed.
    void signInRequested();
    void settingsRequested();
    void addCreditsRequested();
    void ownKeysRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComposerNoticeModel m_notice;
    SymbolImage* m_icon;
    QLabel* m_message;
    NoticeLinkButton* m_settings;
    NoticeLinkButton* m_signIn;
    NoticeLinkButton* m_ownKeys;
    QLabel* m_dot;
    NoticeLinkButton* m_addCredits;
};
