#pragma once

#include "theme/AppPalette.h"

#include <QString>
#include <QWidget>

#include <optional>

// One row of an overlay menu: a symbol, a title, an optional accessory note and a checkmark on the
// selected row, over a hover or selection fill. Exactly 34 points high whatever its content, with the
// fill standing 6 points in from the panel's edges. The row holds no application state; callers that
// want it to act connect `clicked` (the model picker's rows), others show it as a muted status line.
// An interactive row takes Tab focus (a click leaves the focus where it was): Space and Return click
// it, Up and Down move to the interactive row above or below, Home and End to the first
// and the last, and it draws the focus ring.
class OverlayMenuRow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayMenuRow)

public:
    static constexpr int rowHeight = 34;
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal outerPadding = 6;
    static constexpr qreal innerPadding = 10;

    OverlayMenuRow(const QString& title, const QString& systemImage, const std::optional<QString>& accessory,
                   bool isSelected, bool isMuted, bool isInteractive, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString systemImage() const { return m_systemImage; }
    std::optional<QString> accessory() const { return m_accessory; }
    bool isSelected() const { return m_isSelected; }
    bool isMuted() const { return m_isMuted; }
    bool isInteractive() const { return m_isInteractive; }
    bool isHovered() const { return m_isHovered; }

    void setTitle(const QString& title);
    void setAccessory(const std::optional<QString>& accessory);
    void setSelected(bool selected);

    // The fill behind a row: accent while an interactive row is hovered, else selection for the
    // selected row, else none.
    static std::optional<AppPalette::Role> fillRole(bool isInteractive, bool isHovered, bool isSelected);
    // The accessory's ink: it tells the row's state ("Needs key"), so it reads on every fill.
    static QColor accessoryColor(const QWidget* widget);
    // The title as drawn at the row's current width: one line, shortened in the middle.
    QString displayedTitle() const;
    // What stands at the trailing end: the checkmark on a selected row, else the accessory, else nothing.
    bool showsCheckmark() const { return m_isSelected; }
    bool showsAccessory() const { return !m_isSelected && m_accessory.has_value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF fillRect() const;
    qreal trailingWidth() const;
    void setHovered(bool hovered);

    QString m_title;
    QString m_systemImage;
    std::optional<QString> m_accessory;
    bool m_isSelected;
    bool m_isMuted;
    bool m_isInteractive;
    bool m_isHovered = false;
    bool m_pressed = false;
};
