#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// The small title line at the top of an overlay menu, with an optional detail at its trailing end
// (the model picker's "Models", the account popover's header).
class OverlayMenuHeader : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayMenuHeader)

public:
    explicit OverlayMenuHeader(const QString& title, const std::optional<QString>& detail = std::nullopt,
                               QWidget* parent = nullptr);

    QString title() const { return m_title; }
    std::optional<QString> detail() const { return m_detail; }
    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);

    // The detail's ink: it tells a state ("BYOK"), so it reads as well as the title.
    static QColor detailColor(const QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<QString> m_detail;
};
