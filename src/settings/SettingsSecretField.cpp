#include "settings/SettingsSecretField.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/UiFont.h"

#include <QPainter>
#include <QPainterPath>

SettingsSecretField::SettingsSecretField(const QString& placeholder, QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFont(UiFont::monospaced(13));
    setFrame(false);
    setFixedSize(290, 32);
    setTextMargins(10, 0, 10, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The fill and outline are painted below the text; the line edit's own background stays clear.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
}

void SettingsSecretField::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, AppPalette::input().resolve(this, 0.68));
        p.setPen(QPen(AppPalette::border().resolve(this), 1));
        p.drawPath(path);
    }
    QLineEdit::paintEvent(event);
    QPainter p(this);
    FocusRing::paintIfShown(p, QRectF(rect()), 6, this, FocusRing::Kind::textField);
}
