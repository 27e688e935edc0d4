#pragma once

class QMimeData;

namespace ClipboardData {

// Whether an editable text view may hand `source` to Qt's own insertion. Qt 6.4's text views read the
// first format of pasted or dropped data without checking that there is one, so data with no formats at
// all (an empty clipboard, an owner that went away before answering, a clipboard manager that kept
// nothing) would crash the window instead of pasting nothing.
bool isInsertable(const QMimeData* source);

} // namespace ClipboardData
