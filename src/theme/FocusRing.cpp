#include "theme/FocusRing.h"

#include "theme/AppPalette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

bool keyboardMode = false;

// Watches the whole application for what the user touched last. Installed on first use, so a
// process that never draws a ring never filters an event.
class InputModeWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                FocusRing::setKeyboardMode(true);
                break;
            default:
                break;
            }
            break;
        case QEvent::FocusIn: {
            // Focus moved by the keyboard's own means (Tab, the arrows of a group) counts as keys.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                FocusRing::setKeyboardMode(true);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            FocusRing::setKeyboardMode(false);
            break;
        default:
            break;
        }
        return false;
    }
};

void watchInput()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new InputModeWatcher(qApp));
}

} // namespace

namespace FocusRing {

QColor color(const QWidget* widget)
{
    // A widget with a style sheet of its own keeps the palette the sheet gave it when the appearance
    // changes while it is shown: the appearance is read from the nearest one without.
    while (widget && widget->parentWidget() && !widget->styleSheet().isEmpty())
        widget = widget->parentWidget();
    return AppPalette::link().resolve(widget);
}

bool isKeyboardMode()
{
    return keyboardMode;
}

void setKeyboardMode(bool keyboard)
{
    watchInput();
    if (keyboardMode == keyboard)
        return;
    keyboardMode = keyboard;
    // Only the focused control draws a ring: it alone needs repainting.
    if (QWidget* focused = QApplication::focusWidget())
        focused->update();
}

bool isShown(const QWidget* widget, Kind kind)
{
    watchInput();
    if (!widget || !widget->hasFocus())
        return false;
    return kind == Kind::textField || keyboardMode;
}

void paint(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget)
{
    const qreal inset = lineWidth / 2;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, radius - inset),
                        qMax<qreal>(0, radius - inset));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(widget), lineWidth));
    painter.drawPath(path);
    painter.restore();
}

void paintIfShown(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget, Kind kind)
{
    if (isShown(widget, kind))
        paint(painter, rect, radius, widget);
}

} // namespace FocusRing
