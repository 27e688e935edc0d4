#pragma once

#include "components/HoverButton.h"

// One of the two buttons that decide a tool call: "Deny" (quiet, on the accent fill) or "Allow"
// (primary). Never takes focus, so deciding a call leaves the composer focused.
class ApprovalButton final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApprovalButton)

public:
    enum class Kind
    {
        deny,
        allow
    };

    explicit ApprovalButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // What the button is painted with: its fill (hovered, pressed or at rest) and its label's ink.
    static QColor fillColor(Kind kind, bool hovered, bool down, const QWidget* widget);
    static QColor labelColor(Kind kind, const QWidget* widget);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};
