#pragma once

#include "markdown/CodeHighlighter.h"

#include <QColor>
#include <QPalette>

class AppColor;
class QTextDocument;

// Colours of the highlighter roles. The reply code blocks use system colours only (the system accent is a
// fixed blue pair, beside the named greens and oranges); the editor uses its palette roles for the base,
// comment and keyword colours.
namespace CodeHighlightPalette {

const AppColor& systemAccent();

QColor chatColor(CodeHighlighter::Role role, const QPalette& palette);
QColor editorColor(CodeHighlighter::Role role, const QPalette& palette);

} // namespace CodeHighlightPalette
