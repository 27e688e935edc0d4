#include "settings/SettingsRows.h"

#include <QVBoxLayout>

SettingsRows::SettingsRows(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void SettingsRows::addRow(QWidget* row)
{
    row->setParent(this);
    m_layout->addWidget(row);
    row->show();
}

void SettingsRows::clear()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QList<QWidget*> SettingsRows::takeAll()
{
    QList<QWidget*> out;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            out.append(w);
        delete item;
    }
    return out;
}

QList<QWidget*> SettingsRows::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget* w = m_layout->itemAt(i)->widget())
            out.append(w);
    }
    return out;
}
