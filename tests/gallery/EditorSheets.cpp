// The code editor with Swift, JSON, YAML and C++ samples: gutter, colours, the capsule thumb idle and
// hovered, and the find bar open.

#include "Gallery.h"

#include "preview/editor/CodeFindBar.h"
#include "preview/editor/CodeHorizontalScrollIndicatorView.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace {

// Each sample has at least one line that runs past the 520-pixel editor, so the horizontal thumb
// has something to scroll.
const char* swiftSample = R"(import Foundation

// Loads the settings and greets the user by name; a long comment that runs past the right edge of the pane.
struct Greeter {
    let name: String
    var count = 3

    func greet() async throws -> String {
        guard !name.isEmpty else { return "Hello, nobody" }
        for i in 0..<count {
            print("\(i): Hello, \(name)!")
        }
        return 'done'
    }
}
)";

const char* jsonSample = R"({
  "name": "sample-app",
  "version": "1.2.10",
  "private": true,
  "main": null,
  "scripts": { "build": "tsc -p tsconfig.json && node scripts/copy-assets.js --out dist --verbose" },
  "retries": 3
}
)";

const char* yamlSample = R"(# Deployment of the web service
name: web
replicas: 2
env:
  - key: LOG_LEVEL
    value: "debug"
  - key: PORT
    value: 8080
ports: [80, 443]  # public ports, with a note long enough to need the horizontal thumb to see it all
)";

const char* cppSample = R"(#include <vector>

// Sums the values, skipping negative ones.
int sum(const std::vector<int>& values) {
    int total = 0;
    for (int v : values) {
        if (v < 0) continue;
        total += v;
    }
    return total; // "total" of the kept values, and a tail that keeps going to overflow the width
}
)";

// Builds a 520 by 320 editor holding one sample, can hover its horizontal thumb or run a search,
// and saves it under the given name; the editor lives on the stack and goes away when the function
// returns.
void render(const char* name, const char* language, const char* text, bool hovered, bool find)
{
    CodeTextEditor editor;
    editor.resize(520, 320);
    editor.setAutoFillBackground(true);
    editor.setLanguage(QString::fromLatin1(language));
    editor.setSource(QString::fromUtf8(text));
    editor.setEditable(true);
    editor.show();
    // If the window is not exposed this only warns, and the image is still saved.
    if (!QTest::qWaitForWindowExposed(&editor))
        qWarning("the window was not exposed");
    // Pending events are handled before the thumb's visibility and geometry are read below.
    QApplication::processEvents();
    CodeHorizontalScrollIndicatorView* thumb = editor.horizontalIndicatorView();
    // The thumb is only hovered when it is visible; otherwise the sheet shows the editor with no
    // hover.
    if (hovered && thumb->isVisible()) {
        // Scrolls a third of the way across before the thumb's rect is read, so the hover lands on
        // the thumb where it now sits.
        editor.textView()->horizontalScrollBar()->setValue(
            editor.textView()->horizontalScrollBar()->maximum() / 3);
        const QPointF at = thumb->thumbRect().center();
        // The enter event is sent straight to the thumb at its centre, and no real pointer moves.
        QEnterEvent enter(at, thumb->mapToGlobal(at), thumb->mapToGlobal(at));
        QApplication::sendEvent(thumb, &enter);
    }
    // "total" occurs four times in the C++ sample, in code and in a comment, so the search has
    // matches to show.
    if (find) {
        editor.openFindBar();
        editor.findBar()->field()->setText(QStringLiteral("total"));
        editor.findBar()->find();
    }
    // Handles the events from the hover and the search before the image is taken.
    QApplication::processEvents();
    Gallery::save(&editor, QString::fromLatin1(name));
}

// Five images: the Swift sample idle and with its thumb hovered, JSON, YAML, and C++ with the find
// bar open.
Gallery::Sheet editorSheet([] {
    render("editor-swift", "swift", swiftSample, false, false);
    render("editor-swift-thumb-hovered", "swift", swiftSample, true, false);
    render("editor-json", "json", jsonSample, false, false);
    render("editor-yaml", "yaml", yamlSample, false, false);
    render("editor-cpp-find", "cpp", cppSample, false, true);
});

} // namespace
