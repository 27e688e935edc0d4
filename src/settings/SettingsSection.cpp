#include "settings/SettingsSection.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_body(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(UiFont::system(14, QFont::DemiBold));
    TextStyle::setColor(m_title, AppPalette::mutedForeground());
    layout->addWidget(m_title);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addLayout(m_body);
}

QString SettingsSection::title() const
{
    return m_title->text();
}

void SettingsSection::addContent(QWidget* widget, int spacingBefore)
{
    if (m_body->count() > 0 && spacingBefore > 0)
        m_body->addSpacing(spacingBefore);
    widget->setParent(this);
    m_body->addWidget(widget);
}
