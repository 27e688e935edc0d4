#pragma once

class QWidget;

// The look of the window's text fields: filled with the input colour, a 6-point rounded outline in
// the border colour, or the focus ring's two-pixel outline (FocusRing's colour) while focused. Follows
// palette changes (light and dark) by itself.
namespace FieldStyle {

// Styles a QLineEdit, QPlainTextEdit or a plain box (`outlined` false: fill only, no outline).
void install(QWidget* field, bool outlined = true);

} // namespace FieldStyle
