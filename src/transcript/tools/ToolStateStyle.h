#pragma once

#include "engine/ToolInvocation.h"

#include <QColor>
#include <QString>

class QWidget;

// How a tool call's state and name look everywhere in the transcript: the state's label, badge
// symbol, tint and badge fill, and the tool's symbol, colour and title. Colours resolve for the
// appearance of the widget they are drawn in.
namespace ToolStateStyle {

QString displayLabel(ToolInvocation::State state);
QString badgeSymbol(ToolInvocation::State state);
// The colour of the state's label and symbol. "Awaiting Approval" asks the user to act, so its orange
// is deepened in the light appearance until the label reads at 4.5:1 or better on its capsule.
QColor tint(ToolInvocation::State state, const QWidget* widget);
// The capsule behind the card's status badge.
QColor badgeFill(ToolInvocation::State state, const QWidget* widget);
// A group row's mini status: the state's colour at this opacity for every state.
constexpr double miniStatusFillOpacity = 0.12;
QColor miniStatusFill(ToolInvocation::State state, const QWidget* widget);

// Error, denied and cancelled: the call went wrong or was stopped.
bool isFailure(ToolInvocation::State state);

QString toolSymbol(const QString& toolName);
QColor toolSymbolColor(ToolInvocation::State state, const QWidget* widget);
QString toolTitle(const QString& toolName);

} // namespace ToolStateStyle
