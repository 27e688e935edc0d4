/*
 * Holds the application's fixed catalogue of keyboard shortcuts and the string forms of their
 * panel sections. `all()` builds the list once, in a function-local static, and every lookup walks
 * that list. `withID` returns a copy or nullopt, while `named` returns a reference to the stored
 * entry and stops the program if the id is absent. The per-entry accessors go through `named`.
 * `keySequence` and `keyBindings` turn an entry's key and modifiers into the Qt sequences a menu
 * binds. The category helpers map each enumerator to a raw string and a title, and map a raw
 * string back through `allCases`.
 */
#include "components/KavriShortcutSpec.h"

namespace KavriShortcutCategories {

QList<KavriShortcutCategory> allCases()
{
    // Lists every enumerator in declaration order. `fromRawValue` only recognises the cases listed
    // here, so a new enumerator must be added here too.
    return {KavriShortcutCategory::general, KavriShortcutCategory::workspace, KavriShortcutCategory::view,
            KavriShortcutCategory::chat, KavriShortcutCategory::preview};
}

QString rawValue(KavriShortcutCategory category)
{
    switch (category) {
    case KavriShortcutCategory::general:
        return QStringLiteral("general");
    case KavriShortcutCategory::workspace:
        return QStringLiteral("workspace");
    case KavriShortcutCategory::view:
        return QStringLiteral("view");
    case KavriShortcutCategory::chat:
        return QStringLiteral("chat");
    case KavriShortcutCategory::preview:
        return QStringLiteral("preview");
    }
    // Reached only for a value outside the listed enumerators (for example an integer cast to the
    // enum); such a value yields an empty string.
    return {};
}

std::optional<KavriShortcutCategory> fromRawValue(const QString& raw)
{
    // A linear, exact and case-sensitive match against each raw value: "chat" gives `chat`, while
    // "Chat" or an unknown string gives nullopt.
    for (KavriShortcutCategory c : allCases()) {
        if (rawValue(c) == raw)
            return c;
    }
    return std::nullopt;
}

QString displayTitle(KavriShortcutCategory category)
{
    switch (category) {
    case KavriShortcutCategory::general:
        return QStringLiteral("General");
    case KavriShortcutCategory::workspace:
        return QStringLiteral("Workspace");
    case KavriShortcutCategory::view:
        return QStringLiteral("View");
    case KavriShortcutCategory::chat:
        return QStringLiteral("Chat");
    case KavriShortcutCategory::preview:
        return QStringLiteral("Preview");
    }
    return {};
}

} // namespace KavriShortcutCategories

namespace {

// The shared modifier caps, used in the `keyCaps` lists of the entries below.
const QString ctrl = QStringLiteral("Ctrl");
const QString shift = QStringLiteral("Shift");

// Converts the UTF-8 literals to QString and moves the caps list into the entry, so the catalogue
// below can stay a flat list of literal calls.
KavriShortcutSpec entry(const char* id, const char* title, KavriShortcutCategory category, Qt::Key key,
                        Qt::KeyboardModifiers modifiers, QStringList keyCaps)
{
    return KavriShortcutSpec{QString::fromUtf8(id), QString::fromUtf8(title), category, key, modifiers,
                             std::move(keyCaps)};
}

} // namespace

const QList<KavriShortcutSpec>& KavriShortcutSpec::all()
{
    using C = KavriShortcutCategory;
    // Built on the first call; C++ makes this static's initialisation thread-safe. The references
    // handed out by `all` and `named` stay valid for the rest of the program. `keyCaps` is written
    // separately from `key` and `modifiers`, so changing a binding means changing both.
    static const QList<KavriShortcutSpec> entries = {
        entry("keyboard-shortcuts", "Keyboard Shortcuts", C::general, Qt::Key_Slash, Qt::ControlModifier,
              {ctrl, QStringLiteral("/")}),
        entry("settings", "Settings", C::general, Qt::Key_Comma, Qt::ControlModifier,
              {ctrl, QStringLiteral(",")}),
        entry("new-workspace", "New Workspace", C::workspace, Qt::Key_N, Qt::ControlModifier,
              {ctrl, QStringLiteral("N")}),
        entry("open-workspace", "Open Workspace", C::workspace, Qt::Key_O, Qt::ControlModifier,
              {ctrl, QStringLiteral("O")}),
        entry("refresh-workspace", "Refresh Workspace", C::workspace, Qt::Key_R, Qt::ControlModifier,
              {ctrl, QStringLiteral("R")}),
        entry("toggle-sidebar", "Toggle Left Sidebar", C::view, Qt::Key_B, Qt::ControlModifier,
              {ctrl, QStringLiteral("B")}),
        entry("new-chat", "New Chat Tab", C::chat, Qt::Key_T, Qt::ControlModifier,
              {ctrl, QStringLiteral("T")}),
        entry("close-chat", "Close Chat Tab", C::chat, Qt::Key_W, Qt::ControlModifier,
              {ctrl, QStringLiteral("W")}),
        entry("previous-chat", "Previous Chat Tab", C::chat, Qt::Key_BracketLeft,
              Qt::ControlModifier | Qt::ShiftModifier, {ctrl, shift, QStringLiteral("[")}),
        entry("next-chat", "Next Chat Tab", C::chat, Qt::Key_BracketRight,
              Qt::ControlModifier | Qt::ShiftModifier, {ctrl, shift, QStringLiteral("]")}),
        entry("send-message", "Send Message / Stop", C::chat, Qt::Key_Return, Qt::ControlModifier,
              {ctrl, QStringLiteral("Return")}),
        entry("toggle-file-edit-mode", "Toggle File Edit Mode", C::preview, Qt::Key_E, Qt::ControlModifier,
              {ctrl, QStringLiteral("E")}),
        entry("save-file", "Save Edited File", C::preview, Qt::Key_S, Qt::ControlModifier,
              {ctrl, QStringLiteral("S")}),
        entry("close-overlays", "Close Overlays / Cancel Stream", C::general, Qt::Key_Escape, Qt::NoModifier,
              {QStringLiteral("Esc")}),
    };
    return entries;
}

std::optional<KavriShortcutSpec> KavriShortcutSpec::withID(const QString& id)
{
    // A linear scan in catalogue order; the match is returned as a copy, so later changes to it do
    // not touch the catalogue.
    for (const KavriShortcutSpec& shortcut : all()) {
        if (shortcut.id == id)
            return shortcut;
    }
    return std::nullopt;
}

// An entry the menu binds by name: a name missing from the catalogue is a fault of this file, found
// the first time the menu is built, never a shortcut silently bound to a neighbour.
const KavriShortcutSpec& KavriShortcutSpec::named(QStringView id)
{
    // Compares each QString id against the view directly, so the `u"..."` literals of the
    // accessors below need no conversion.
    for (const KavriShortcutSpec& shortcut : all()) {
        if (shortcut.id == id)
            return shortcut;
    }
    // qFatal does not return; a misspelt id therefore aborts the first time its accessor runs
    // instead of returning some other entry.
    qFatal("no shortcut named %s in the catalogue", qPrintable(id.toString()));
}

QKeySequence KavriShortcutSpec::keySequence() const
{
    // Packs the modifier flags and the key into one combination; for example, `new-workspace`
    // becomes Ctrl+N.
    return QKeySequence(QKeyCombination(modifiers, key));
}

QList<QKeySequence> KavriShortcutSpec::keyBindings() const
{
    // The shown sequence always comes first, so `bindings.first()` equals `keySequence()`.
    QList<QKeySequence> bindings{keySequence()};
    // The keypad's Enter is the same key to a user.
    if (key == Qt::Key_Return)
        bindings.append(QKeySequence(QKeyCombination(modifiers, Qt::Key_Enter)));
    // For example, `previous-chat` yields Ctrl+Shift+[ and Ctrl+Shift+{, and `send-message` yields
    // Ctrl+Return and Ctrl+Enter. Any other entry yields just its one sequence.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (key == Qt::Key_BracketLeft)
            bindings.append(QKeySequence(QKeyCombination(modifiers, Qt::Key_BraceLeft)));
        else if (key == Qt::Key_BracketRight)
            bindings.append(QKeySequence(QKeyCombination(modifiers, Qt::Key_BraceRight)));
    }
    return bindings;
}

const KavriShortcutSpec& KavriShortcutSpec::keyboardShortcuts()
{
    // Each accessor's literal must match an id in `all()` exactly; renaming an id there without
    // changing it here aborts at the first call.
    return named(u"keyboard-shortcuts");
}
const KavriShortcutSpec& KavriShortcutSpec::settings()
{
    return named(u"settings");
}
const KavriShortcutSpec& KavriShortcutSpec::newWorkspace()
{
    return named(u"new-workspace");
}
const KavriShortcutSpec& KavriShortcutSpec::openWorkspace()
{
    return named(u"open-workspace");
}
const KavriShortcutSpec& KavriShortcutSpec::refreshWorkspace()
{
    return named(u"refresh-workspace");
}
const KavriShortcutSpec& KavriShortcutSpec::toggleSidebar()
{
    return named(u"toggle-sidebar");
}
const KavriShortcutSpec& KavriShortcutSpec::newChat()
{
    return named(u"new-chat");
}
const KavriShortcutSpec& KavriShortcutSpec::closeChat()
{
    return named(u"close-chat");
}
const KavriShortcutSpec& KavriShortcutSpec::previousChat()
{
    return named(u"previous-chat");
}
const KavriShortcutSpec& KavriShortcutSpec::nextChat()
{
    return named(u"next-chat");
}
const KavriShortcutSpec& KavriShortcutSpec::sendMessage()
{
    return named(u"send-message");
}

const KavriShortcutSpec& KavriShortcutSpec::saveFile()
{
    return named(u"save-file");
}
const KavriShortcutSpec& KavriShortcutSpec::closeOverlays()
{
    return named(u"close-overlays");
}
