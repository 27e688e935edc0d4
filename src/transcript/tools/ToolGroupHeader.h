#pragma once

#include "engine/ToolInvocation.h"

#include <QAbstractButton>

class DisclosureChevron;
class QLabel;
class ShimmerText;

// The header of a tool activity group: a chevron that points down while open and the title, which
// shimmers while the group's calls are pending or running. The whole header is the button. Never
// takes focus.
class ToolGroupHeader final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolGroupHeader)

public:
    // The space between the header's edge and what it shows, where its focus ring goes.
    static constexpr int ringPadLeft = 4;
    static constexpr int ringPadRight = 6;
    static constexpr int ringPadY = 3;

    explicit ToolGroupHeader(QWidget* parent = nullptr);

    void setContent(const QString& title, ToolInvocation::State summaryState, bool expanded);
    bool isShimmering() const;
    DisclosureChevron* chevron() const { return m_chevron; }

    QSize sizeHint() const override;

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DisclosureChevron* m_chevron;
    ShimmerText* m_shimmer;
    QLabel* m_label;
};
