/*
 * A rounded, translucent frame that holds a find field and three icon-only buttons, hidden until
 * open is called. open seeds the field from a one-line selection, raises the bar and focuses the
 * field. find searches the text view from its cursor. On a miss it searches once more from the
 * opposite end, and restores the cursor when that also fails. The icons are redrawn in the
 * palette's secondary foreground colour whenever the palette changes. The text view is held
 * through a QPointer, so every use checks it first.
 */
#include "preview/editor/CodeFindBar.h"

#include "preview/editor/CodeTextView.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QToolButton>

namespace {

QToolButton* makeButton(const QString& helpText, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(helpText);
    button->setAccessibleName(helpText);
    // The buttons take no focus, so clicking one leaves the caret in the field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(14, 14));
    return button;
}

} // namespace

CodeFindBar::CodeFindBar(CodeTextView* textView, QWidget* parent)
    : QFrame(parent), m_textView(textView), m_field(new QLineEdit(this)),
      m_previous(makeButton(QStringLiteral("Previous Match"), this)),
      m_next(makeButton(QStringLiteral("Next Match"), this)),
      m_close(makeButton(QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("CodeFindBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setAccessibleName(QStringLiteral("Find"));
    m_field->setFrame(false);
    m_field->setFont(UiFont::system(13));
    m_field->setClearButtonEnabled(false);
    // The field sits on the bar's own rounded background.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);
    // Previous searches backward, and Next and Return search forward.
    connect(m_previous, &QToolButton::clicked, this, [this] { find(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { find(false); });
    connect(m_close, &QToolButton::clicked, this, &CodeFindBar::close);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { find(false); });
    updateIcons();
    hide();
}

QSize CodeFindBar::sizeHint() const
{
    return QSize(280, 32);
}

void CodeFindBar::open()
{
    if (m_textView) {
        // selectedText marks line breaks as U+2029, so a selection that spans lines is not copied
        // into the one-line field.
        const QString selected = m_textView->textCursor().selectedText();
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
            m_field->setText(selected);
    }
    show();
    // raise puts the bar above its sibling widgets, such as the text view it floats over.
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets typing replace the previous search.
    m_field->selectAll();
}

void CodeFindBar::close()
{
    // A hidden bar does nothing here, so it never pulls the focus back to the text.
    if (!isVisible())
        return;
    hide();
    if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
}

bool CodeFindBar::find(bool backward)
{
    // An empty field finds nothing and leaves the cursor where it is.
    if (!m_textView || m_field->text().isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (m_textView->find(m_field->text(), flags))
        return true;
    // Wrap around once from the other end.
    const QTextCursor before = m_textView->textCursor();
    QTextCursor from(m_textView->document());
    from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    m_textView->setTextCursor(from);
    if (m_textView->find(m_field->text(), flags))
        return true;
    m_textView->setTextCursor(before);
    return false;
}

void CodeFindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    // Return or Enter with Shift held searches backward.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers().testFlag(Qt::ShiftModifier)) {
        event->accept();
        find(true);
        return;
    }
    QFrame::keyPressEvent(event);
}

void CodeFindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it draws sharp.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // With a translucent background, the corners outside the rounded path stay clear.
    painter.fillPath(path, AppPalette::popover().resolve(palette()));
    painter.setPen(QPen(AppPalette::border().resolve(palette()), 1));
    painter.drawPath(path);
}

void CodeFindBar::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Icons are tinted pixmaps, so a palette change must rebuild them to pick up the new colour.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
}

void CodeFindBar::updateIcons()
{
    const QColor color = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, palette());
    // Pixmaps made at the device pixel ratio stay sharp on high-density screens.
    const qreal dpr = devicePixelRatioF();
    auto icon = [&](const char* name) {
        return QIcon(IconRegistry::pixmap(QString::fromLatin1(name), 14, color, dpr));
    };
    m_previous->setIcon(icon("chevron.up"));
    m_next->setIcon(icon("chevron.down"));
    m_close->setIcon(icon("xmark"));
}
