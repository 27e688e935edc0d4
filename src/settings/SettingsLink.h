#pragma once

#include "components/HoverButton.h"

// A text link of the settings screen ("Get key", "Add Balance"): drawn in the palette's link colour
// when it paints, so it follows every appearance change, and underlined while hovered or focused.
// It only says it was clicked; where it leads is the owner's business.
class SettingsLink final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsLink)

public:
    explicit SettingsLink(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool isUnderlined() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
};
