/*
 * Builds the banner row once (a symbol, a wrapping message label, the four link buttons and a
 * separator dot) and afterwards only swaps the symbol and text and toggles which buttons show.
 * setNotice is the one place that maps a notice kind to visible widgets. Each button's click is
 * forwarded straight to the matching signal, so the banner itself performs no action. The painted
 * rounded fill is its only background.
 */
#include "chat/composer/ComposerNotice.h"

#include "chat/composer/NoticeLinkButton.h"
#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

ComposerNotice::ComposerNotice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerNotice"));
    setMinimumHeight(minHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    // The plain kind's symbol is only a starting value; setNotice at the end of the constructor
    // replaces it. The colour is passed as a function of the widget rather than as a fixed colour.
    m_icon = new SymbolImage(
        symbolFor(ComposerNoticeModel::Kind::plain), 12, QFont::Medium,
        [](const QWidget* w) { return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w); },
        QSize(), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(this);
    // Plain text, so characters in a message that look like markup are shown as written.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(UiFont::system(12));
    TextStyle::setForegroundLevel(m_message, AppPalette::ForegroundLevel::secondary);
    // Stretch 1 gives the message all the spare width to wrap in, which pushes the buttons to the
    // right edge.
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    row->addSpacing(8);

    // Each button's clicked is connected to one of the banner's own signals, so a press re-emits
    // that signal. The order of the calls below sets the left-to-right order of the buttons.
    const auto link = [this, row](const QString& title, void (ComposerNotice::*pressed)()) {
        auto* button = new NoticeLinkButton(title, this);
        connect(button, &NoticeLinkButton::clicked, this, pressed);
        row->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_settings = link(QStringLiteral("Settings"), &ComposerNotice::settingsRequested);
    m_signIn = link(QStringLiteral("Sign In"), &ComposerNotice::signInRequested);
    m_ownKeys = link(ownKeysTitle, &ComposerNotice::ownKeysRequested);
    // The dot separates the own-keys and Add Credits buttons and is shown only together with them.
    m_dot = new QLabel(QStringLiteral("·"), this);
    m_dot->setTextFormat(Qt::PlainText);
    m_dot->setFont(UiFont::system(12));
    TextStyle::setForegroundLevel(m_dot, AppPalette::ForegroundLevel::tertiary);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_addCredits = link(QStringLiteral("Add Credits"), &ComposerNotice::addCreditsRequested);
    // Applying a default notice (plain kind, empty message) hides every button and the dot before
    // the first show; without this call all of them would start visible.
    setNotice(ComposerNoticeModel{});
}

QString ComposerNotice::symbolFor(ComposerNoticeModel::Kind kind)
{
    switch (kind) {
    case ComposerNoticeModel::Kind::settings:
        return QStringLiteral("key");
    case ComposerNoticeModel::Kind::signIn:
        return QStringLiteral("person.crop.circle");
    case ComposerNoticeModel::Kind::plain:
        return QStringLiteral("exclamationmark.circle");
    case ComposerNoticeModel::Kind::outOfCredits:
        return QStringLiteral("creditcard");
    }
    // Reached only for a value outside the enum; it gives an empty symbol name.
    return QString();
}

void ComposerNotice::setNotice(const ComposerNoticeModel& notice)
{
    m_notice = notice;
    using Kind = ComposerNoticeModel::Kind;
    m_icon->setSymbolName(symbolFor(notice.kind));
    m_message->setText(notice.message);
    // One group shows per kind: settings shows Settings; signIn shows Sign In; outOfCredits shows
    // the own-keys button, the dot and Add Credits; plain shows nothing.
    m_settings->setVisible(notice.kind == Kind::settings);
    m_signIn->setVisible(notice.kind == Kind::signIn);
    const bool credits = notice.kind == Kind::outOfCredits;
    m_ownKeys->setVisible(credits);
    m_dot->setVisible(credits);
    m_addCredits->setVisible(credits);
}

QList<NoticeLinkButton*> ComposerNotice::visibleButtons() const
{
    QList<NoticeLinkButton*> out;
    for (NoticeLinkButton* button : {m_settings, m_signIn, m_ownKeys, m_addCredits}) {
        // isHidden reflects setNotice's choice even while the banner or an ancestor is hidden,
        // where isVisible would report false for every button.
        if (!button->isHidden())
            out.append(button);
    }
    return out;
}

void ComposerNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The palette's input colour at 0.62, filled inside a rounded rectangle of cornerRadius 6.
    p.fillPath(path, AppPalette::input().resolve(this, 0.62));
}
