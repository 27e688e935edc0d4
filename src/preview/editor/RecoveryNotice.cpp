/*
 * Builds and drives the recovery bar: the constructor lays out a clock symbol, the Restore and
 * Discard buttons and a stretch on one row, with a wrapping label beneath, and leaves the bar
 * hidden. offer() puts the time from timeText() into Restore's words and shows the bar.
 * showUnreadable() and showIncomplete() disable Restore and put the copy's path in the label.
 * Clicks only emit restoreRequested or discardRequested for the view to act on.
 */
#include "preview/editor/RecoveryNotice.h"

#include "components/ButtonKeys.h"
#include "components/SymbolImage.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString changedText = QStringLiteral("The file changed on disk since.");

// Framed, so the two actions read as buttons and not as the notice's words.
QToolButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(false);
    button->setFont(UiFont::system(12, QFont::Medium));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    ButtonKeys::pressOnReturn(button);
    return button;
}

} // namespace

// Restore starts with no words; offer() gives them, and its accessible name with them.
RecoveryNotice::RecoveryNotice(QWidget* parent)
    : QWidget(parent), m_restore(makeButton(QString(), this)),
      m_discard(makeButton(QStringLiteral("Discard"), this)), m_changed(new QLabel(changedText, this))
{
    setObjectName(QStringLiteral("RecoveryNotice"));
    // The offer on the first line; why it may not fit the file any more on a line of its own, so a
    // narrow pane never cuts the buttons' words.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 5, 12, 6);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    auto* icon = new SymbolImage(
        QStringLiteral("clock.arrow.circlepath"), 12, QFont::Medium,
        [](const QWidget* w) { return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w); },
        QSize(), this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_restore, 0, Qt::AlignVCenter);
    row->addWidget(m_discard, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // A button may grow past its minimum but never shrinks below what fitButtons() sets; its
    // height stays fixed.
    for (QToolButton* button : {m_restore, m_discard})
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    fitButtons();
    m_changed->setTextFormat(Qt::PlainText);
    m_changed->setWordWrap(true);
    m_changed->setFont(UiFont::system(12));
    TextStyle::setForegroundLevel(m_changed, AppPalette::ForegroundLevel::secondary);
    // Under the button's words, past the symbol.
    m_changed->setContentsMargins(icon->sizeHint().width() + row->spacing() + 8, 0, 0, 0);
    column->addWidget(m_changed);
    // Discard's words never change, so its name is set once here.
    m_discard->setAccessibleName(m_discard->text());
    connect(m_restore, &QToolButton::clicked, this, &RecoveryNotice::restoreRequested);
    connect(m_discard, &QToolButton::clicked, this, &RecoveryNotice::discardRequested);
    hide();
}

QString RecoveryNotice::timeText(const QDateTime& savedAt, const QDateTime& now)
{
    const QDateTime local = savedAt.toLocalTime();
    const QLocale locale;
    // Minutes are enough to know the moment again; some locales' short form carries seconds.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Drops a seconds field and the separator before it: "HH:mm:ss" becomes "HH:mm", and "h.mm.ss"
    // becomes "h.mm".
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    const QString time = locale.toString(local.time(), format);
    // Both sides are taken in local time, so edits kept just before local midnight show with their
    // date the next morning.
    if (local.date() == now.toLocalTime().date())
        return time;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

void RecoveryNotice::offer(const QDateTime& savedAt, bool fileChangedSince)
{
    const QString text =
        QStringLiteral("Restore unsaved edits from %1").arg(timeText(savedAt, QDateTime::currentDateTime()));
    m_restore->setText(text);
    m_restore->setAccessibleName(text);
    m_restore->setEnabled(true);
    // Puts the changed-on-disk words back, since an earlier showUnreadable() or showIncomplete()
    // may have replaced them.
    m_changed->setText(changedText);
    fitButtons();
    m_changed->setVisible(fileChangedSince);
    show();
}

void RecoveryNotice::fitButtons()
{
    // Room around the words, so the frame and the focus ring inside it stay clear of them.
    for (QToolButton* button : {m_restore, m_discard}) {
        button->setMinimumSize(0, 0);
        // A hint of 120 by 22 gives a minimum of 138 by 28.
        button->setMinimumSize(button->sizeHint() + QSize(18, 6));
    }
}

void RecoveryNotice::showUnreadable(const QString& copyPath)
{
    // Restore stays in view but disabled, so Discard is the only action left; the label shows
    // whatever offer() last chose.
    m_restore->setEnabled(false);
    m_changed->setText(QStringLiteral("The kept edits can no longer be read. The copy stays at %1 until you "
                                      "discard it.")
                           .arg(copyPath));
    m_changed->show();
    show();
}

void RecoveryNotice::showIncomplete(const QDateTime& savedAt, const QString& copyPath)
{
    // offer() first, for the time in Restore's words and to show the bar; the label it hides is
    // then given the incomplete-copy words and shown.
    offer(savedAt, false);
    m_restore->setEnabled(false);
    m_changed->setText(
        QStringLiteral("The copy of these edits is incomplete and cannot be restored. It stays at "
                       "%1 until you discard it.")
            .arg(copyPath));
    m_changed->show();
}

void RecoveryNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppPalette::input().resolve(this, 0.62));
    // A one-pixel line along the bottom row sets the bar off from the text below it.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppPalette::border().resolve(this));
}
