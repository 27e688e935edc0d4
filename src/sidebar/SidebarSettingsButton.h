#pragma once

#include <QAbstractButton>

class ViewFlag;

// The "Settings" button in the sidebar's bottom bar: a gear and the title over a rounded fill that
// shows while the account popover is open. It follows the window's popover flag; clicking it is the
// caller's business.
class SidebarSettingsButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarSettingsButton)

public:
    static constexpr int buttonHeight = 30;
    static constexpr int horizontalPadding = 8;
    static constexpr int iconFrame = 16;
    static constexpr int spacing = 8;
    static constexpr qreal cornerRadius = 6;

    explicit SidebarSettingsButton(const ViewFlag& isPopoverOpen, QWidget* parent = nullptr);

    bool isPopoverOpen() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    const ViewFlag& m_isPopoverOpen;
};
