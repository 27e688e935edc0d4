#pragma once

#include <QList>

class QAbstractScrollArea;
class QWidget;

// The Tab order of a screen, read from what is on it rather than from the order widgets were made
// in: Qt's own chain puts every widget made later (a transcript row's buttons, a tab opened since)
// after everything else. Here the order is the reading order of the widget tree: depth first, a
// parent before its children, and siblings top to bottom by their centres, then left to right.
// A layer of its own (Qt::SubWindow: an overlay) is left out; it keeps its own loop.
namespace FocusChain {

// Marks a scroll area that holds a long list of rows (the transcript): Tab and Shift+Tab visit only
// the controls wholly shown in it, the same ones either way, and never scroll it, so both cross the
// list in as many presses as it shows controls rather than walking every row of it.
void visitShownOnly(QAbstractScrollArea* area);

// The widgets under `root` that Tab reaches now (shown, enabled, taking Tab focus, no focus proxy, not
// inside a pane collapsed to no width or height).
QList<QWidget*> order(QWidget* root);

// Moves the keyboard focus from the focused widget to the next (or previous) one of `root`'s order,
// wrapping round, and scrolls it into view inside any scroll area around it. False when nothing
// under `root` takes the focus.
bool move(QWidget* root, bool next);

} // namespace FocusChain
