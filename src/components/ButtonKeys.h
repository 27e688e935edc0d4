#pragma once

class QAbstractButton;
class QKeyEvent;

// Return and Enter press a focused button as Space does (Qt's buttons know only Space).
namespace ButtonKeys {

// For a button's own keyPressEvent: presses it on Return or Enter and returns true; false for any
// other key, which the caller passes on.
bool pressOnReturn(QAbstractButton* button, QKeyEvent* event);

// For a stock Qt button (a QToolButton, a QPushButton outside a dialog): the same through an event
// filter the button owns.
void pressOnReturn(QAbstractButton* button);

} // namespace ButtonKeys
