/*
 * Maps each tool call state to a label, badge symbol and colours, and maps a tool name to a symbol
 * and title. tint gives the foreground colour. fillBase picks the full system colour behind it,
 * and badgeFill and miniStatusFill turn that base into capsule colours by changing its alpha.
 * Every colour is resolved against the widget passed in, so light and dark appearances differ.
 */
#include "transcript/tools/ToolStateStyle.h"

#include "theme/AppPalette.h"

#include <QWidget>

using State = ToolInvocation::State;

namespace ToolStateStyle {

QString displayLabel(State state)
{
    switch (state) {
    case State::pending:
        return QStringLiteral("Pending");
    case State::awaitingApproval:
        return QStringLiteral("Awaiting Approval");
    case State::running:
        return QStringLiteral("Running");
    case State::completed:
        return QStringLiteral("Completed");
    case State::error:
        return QStringLiteral("Error");
    case State::denied:
        return QStringLiteral("Denied");
    case State::cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only for a value outside the listed enumerators; the same default-constructed return
    // ends badgeSymbol and tint.
    return {};
}

QString badgeSymbol(State state)
{
    switch (state) {
    case State::pending:
        return QStringLiteral("circle");
    case State::awaitingApproval:
        return QStringLiteral("exclamationmark.circle");
    case State::running:
        return QStringLiteral("clock");
    case State::completed:
        return QStringLiteral("checkmark.circle.fill");
    case State::error:
        return QStringLiteral("xmark.circle.fill");
    case State::denied:
        return QStringLiteral("nosign");
    case State::cancelled:
        return QStringLiteral("stop.circle");
    }
    return {};
}

bool isFailure(State state)
{
    return state == State::error || state == State::denied || state == State::cancelled;
}

QColor tint(State state, const QWidget* widget)
{
    switch (state) {
    case State::pending:
    case State::running:
        return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget);
    case State::awaitingApproval: {
        // The system orange's hue, darker in light (5.0:1 on the badge's capsule, where the system
        // orange reads 2.0:1); dark keeps the system orange, which reads well over 4.5:1 there.
        static const AppColor approval(QColor(0x99, 0x59, 0x00), AppPalette::systemOrange().dark());
        return approval.resolve(widget);
    }
    case State::completed:
        return AppPalette::systemGreenText().resolve(widget);
    case State::error:
    case State::denied:
    case State::cancelled:
        return AppPalette::systemRedText().resolve(widget);
    }
    return {};
}

namespace {

// The capsules keep the system colour itself, whatever the label's shade.
QColor fillBase(State state, const QWidget* widget)
{
    if (state == State::awaitingApproval)
        return AppPalette::systemOrange().resolve(widget);
    if (isFailure(state))
        return AppPalette::systemRed().resolve(widget);
    if (state == State::completed)
        return AppPalette::systemGreen().resolve(widget);
    // Pending and running fall through to tint's secondary foreground. Only miniStatusFill gets
    // here with them, since badgeFill returns the accent for those states first.
    return tint(state, widget);
}

} // namespace

QColor badgeFill(State state, const QWidget* widget)
{
    // The accent is returned with its resolved alpha untouched, unlike every other state's badge
    // fill.
    if (state == State::pending || state == State::running)
        return AppPalette::accent().resolve(widget);
    QColor c = fillBase(state, widget);
    // setAlphaF replaces the alpha outright, so every such badge fill ends at exactly 0.12.
    c.setAlphaF(0.12);
    return c;
}

QColor miniStatusFill(State state, const QWidget* widget)
{
    QColor c = fillBase(state, widget);
    // The alpha is multiplied, not replaced: an opaque base ends at 0.12, while a base resolved at
    // alpha 0.5 would end at 0.06.
    c.setAlphaF(c.alphaF() * miniStatusFillOpacity);
    return c;
}

QString toolSymbol(const QString& toolName)
{
    // Only the exact name "bash" gets the terminal symbol; every other name gets the generic one.
    return toolName == QLatin1String("bash") ? QStringLiteral("terminal")
                                             : QStringLiteral("wrench.and.screwdriver");
}

QColor toolSymbolColor(State state, const QWidget* widget)
{
    // Only failures take the red text tint; pending, running, awaiting approval and completed all
    // use the secondary foreground.
    return isFailure(state) ? tint(state, widget)
                            : AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget);
}

QString toolTitle(const QString& toolName)
{
    // An empty tool name is shown as "tool".
    return toolName.isEmpty() ? QStringLiteral("tool") : toolName;
}

} // namespace ToolStateStyle
