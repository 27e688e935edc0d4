/*
 * Builds the sign-in screen as a vertically centred column (logo, greeting, control, error) and
 * keeps it in step with the account store. The sign-in button and the signing-in face share one
 * slot in the control layout. refresh shows one or the other from the auth state, shows Cancel
 * only while waiting, and shows the last error when there is one. Clicks go straight to the
 * store's signIn and cancelSignIn, and the store's change signals call refresh again.
 */
#include "app/SignInWelcomeView.h"

#include "chat/KavriLogoView.h"
#include "components/BusyIndicator.h"
#include "components/HoverButton.h"
#include "stores/KavriAccountStore.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Shared by the button's fill, the face's fill and the focus ring, so their corners match.
constexpr qreal cornerRadius = 7;

void paintPrimaryFill(QPainter& painter, const QWidget* widget, qreal opacity)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Covers the whole widget, so the fixed 220 by 40 size sets the shape.
    path.addRoundedRect(QRectF(widget->rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, AppPalette::primary().resolve(widget, opacity));
}

// The sign-in button: the label and symbol in the primary foreground on the primary fill; no hover
// change.
class SignInButton final : public QAbstractButton
{
public:
    explicit SignInButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("signInButton"));
        setText(SignInWelcomeView::tr("Sign in with Google"));
        setAccessibleName(text());
        setFixedSize(SignInWelcomeView::controlWidth, SignInWelcomeView::controlHeight);
        setFont(UiFont::system(14, QFont::DemiBold));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintPrimaryFill(painter, this, 1.0);
        const QColor ink = AppPalette::primaryForeground().resolve(this);
        const int iconSide = IconRegistry::symbolBoxSize(14);
        // The symbol, a 6-point gap and the text are centred as one group: the group's width is
        // measured first, and left is half of the space that is left over.
        const int total = iconSide + 6 + QFontMetrics(font()).horizontalAdvance(text());
        const qreal left = (width() - total) / 2.0;
        IconRegistry::paint(painter, QRectF(left, 0, iconSide, height()),
                            QStringLiteral("person.crop.circle"), 14, QFont::DemiBold, ink);
        painter.setPen(ink);
        // The rectangle only needs to start after the symbol and gap; left alignment keeps the
        // text right after the symbol.
        painter.drawText(QRectF(left + iconSide + 6, 0, total, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        // Inset by 3 points with the radius reduced by 2 so the dotted ring follows the rounded
        // corner inside the fill.
        if (hasFocus() && m_keyboardFocus) {
            painter.setPen(QPen(ink, 1, Qt::DotLine));
            painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), cornerRadius - 2,
                                    cornerRadius - 2);
        }
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The ring shows when the keyboard brought the focus here, not when the window gave it.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    bool m_keyboardFocus = false;
};

// The "Signing in..." face: the primary fill at 0.7 behind a spinner and the text. Not a button.
class SigningInFace final : public QWidget
{
public:
    explicit SigningInFace(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("signingInFace"));
        setFixedSize(SignInWelcomeView::controlWidth, SignInWelcomeView::controlHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Only the fill is painted here; the spinner and the label are child widgets that the
        // view's constructor lays out inside the face.
        paintPrimaryFill(painter, this, 0.7);
    }
};

// "Cancel" as a quiet text button under the face.
class CancelLink final : public HoverButton
{
public:
    explicit CancelLink(QWidget* parent) : HoverButton(parent)
    {
        setObjectName(QStringLiteral("cancelSignIn"));
        setText(SignInWelcomeView::tr("Cancel"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFont(UiFont::system(13));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // 12 points wider and 6 taller than the text, which gives the link a larger click area.
        return QSize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = this->font();
        // Underlined while hovered, or while focused by Tab or Backtab, the same rule as the
        // sign-in button's ring.
        font.setUnderline(isHovered() || (hasFocus() && m_keyboardFocus));
        painter.setFont(font);
        painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    bool m_keyboardFocus = false;
};

} // namespace

SignInWelcomeView::SignInWelcomeView(const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_signIn(new SignInButton(this)),
      m_signingIn(new SigningInFace(this)), m_spinner(new BusyIndicator(14, m_signingIn)),
      m_cancel(new CancelLink(this)), m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("SignInWelcomeView"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(22);
    // Stretches above and below the content centre the column vertically.
    column->addStretch(1);
    column->addWidget(new KavriLogoView(44, this), 0, Qt::AlignHCenter);

    auto* greeting = new QVBoxLayout;
    greeting->setSpacing(8);
    auto* title = new QLabel(tr("Welcome to Kavri"), this);
    // Plain text format keeps the label from reading its text as rich text; the same holds for the
    // other labels here.
    title->setTextFormat(Qt::PlainText);
    title->setFont(UiFont::system(24, QFont::DemiBold));
    greeting->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(tr("Sign in to get started."), this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(UiFont::system(13));
    TextStyle::setForegroundLevel(text, AppPalette::ForegroundLevel::secondary);
    greeting->addWidget(text, 0, Qt::AlignHCenter);
    column->addLayout(greeting);

    // This layout belongs to the face itself, so the spinner and label sit inside its fixed size,
    // centred between two stretches.
    auto* face = new QHBoxLayout(m_signingIn);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(10);
    face->addStretch(1);
    face->addWidget(m_spinner);
    auto* waiting = new QLabel(tr("Signing in..."), m_signingIn);
    waiting->setTextFormat(Qt::PlainText);
    waiting->setFont(UiFont::system(14, QFont::DemiBold));
    TextStyle::setColor(waiting, AppPalette::primaryForeground());
    face->addWidget(waiting);
    face->addStretch(1);

    auto* control = new QVBoxLayout;
    control->setSpacing(6);
    control->addWidget(m_signIn, 0, Qt::AlignHCenter);
    // Both the button and the face are added; refresh keeps just one of them visible, and a hidden
    // widget takes no space in the layout.
    control->addWidget(m_signingIn, 0, Qt::AlignHCenter);
    control->addWidget(m_cancel, 0, Qt::AlignHCenter);
    column->addLayout(control);

    m_error->setObjectName(QStringLiteral("signInError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The lines are centred in the 320 points, so a short error still sits in the middle.
    m_error->setFixedWidth(errorWidth);
    m_error->setFont(UiFont::system(11));
    TextStyle::setColor(m_error, AppPalette::destructive());
    // In a row of its own: a column would ask the wrapped text for its height at the column's full
    // width, not at the 320 points it gets, and cut the lines below.
    auto* errorRow = new QHBoxLayout;
    errorRow->addStretch(1);
    errorRow->addWidget(m_error);
    errorRow->addStretch(1);
    column->addLayout(errorRow);
    column->addStretch(1);

    // With the view as the connection context, these lambdas are disconnected when the view is
    // destroyed.
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_stores.account->signIn(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_stores.account->cancelSignIn(); });
    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &SignInWelcomeView::refresh);
    connect(m_stores.account, &KavriAccountStore::lastErrorChanged, this, &SignInWelcomeView::refresh);
    // Sets the visibility right away, without waiting for the store to signal a change.
    refresh();
}

void SignInWelcomeView::refresh()
{
    const bool waiting = m_stores.account->authState() == KavriAccountStore::AuthState::signingIn;
    m_signIn->setVisible(!waiting);
    m_signingIn->setVisible(waiting);
    m_cancel->setVisible(waiting);
    const std::optional<QString> error = m_stores.account->lastError();
    // With no error, the text is cleared as well as hidden, so no stale message remains in the
    // label.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void SignInWelcomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole view is filled with the palette background on every paint.
    painter.fillRect(rect(), AppPalette::background().resolve(this));
}
