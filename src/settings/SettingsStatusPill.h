#pragma once

#include "theme/AppPalette.h"

#include <QWidget>

// A small read-only status label: a coloured dot and a title on a capsule tinted with the colour.
class SettingsStatusPill final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsStatusPill)

public:
    SettingsStatusPill(const QString& title, const AppColor& color, QWidget* parent = nullptr);

    void setStatus(const QString& title, const AppColor& color);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    AppColor m_color;
};
