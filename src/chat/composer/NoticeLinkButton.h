#pragma once

#include "components/HoverButton.h"

// A text button drawn like a link (12 points, medium, underlined under the pointer) for the composer
// notice. Never takes the focus.
class NoticeLinkButton final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeLinkButton)

public:
    explicit NoticeLinkButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
