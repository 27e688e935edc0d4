#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The sections of the keyboard shortcuts panel, in the order it shows them.
enum class KavriShortcutCategory
{
    general,
    workspace,
    view,
    chat,
    preview
};

namespace KavriShortcutCategories {
QList<KavriShortcutCategory> allCases();
// The raw value: the case name ("general").
QString rawValue(KavriShortcutCategory category);
std::optional<KavriShortcutCategory> fromRawValue(const QString& raw);
// The title the shortcuts panel shows ("General").
QString displayTitle(KavriShortcutCategory category);
} // namespace KavriShortcutCategories

// One keyboard shortcut of the application: its stable id, the panel's title and section, the key and
// modifiers a menu command binds, and the key caps the panel draws (the Linux ones: "Ctrl", "Shift",
// "Esc"). The menu takes its bindings from these entries so a binding and its documentation cannot
// drift apart. Identified by `id`.
struct KavriShortcutSpec
{
    QString id;
    QString title;
    KavriShortcutCategory category = KavriShortcutCategory::general;
    // A character key (letters compare by their key code, whatever the case) or a special key.
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QStringList keyCaps;

    // The key sequence the menu shows for this entry.
    QKeySequence keySequence() const;
    // Every sequence to bind so the shortcut fires on a US layout; Return binds the keypad's Enter too.
    // Shift with a bracket key may
    // arrive as the brace character, so the bracket entries also bind Shift with the brace; both
    // are never reported for one key press, so the two bindings cannot be ambiguous.
    QList<QKeySequence> keyBindings() const;

    friend bool operator==(const KavriShortcutSpec& a, const KavriShortcutSpec& b) { return a.id == b.id; }

    // The fourteen entries in catalogue order.
    static const QList<KavriShortcutSpec>& all();
    // The entry with `id`, or nullopt.
    static std::optional<KavriShortcutSpec> withID(const QString& id);

    // Each entry by itself.
    static const KavriShortcutSpec& keyboardShortcuts();
    static const KavriShortcutSpec& settings();
    static const KavriShortcutSpec& newWorkspace();
    static const KavriShortcutSpec& openWorkspace();
    static const KavriShortcutSpec& refreshWorkspace();
    static const KavriShortcutSpec& toggleSidebar();
    static const KavriShortcutSpec& newChat();
    static const KavriShortcutSpec& closeChat();
    static const KavriShortcutSpec& previousChat();
    static const KavriShortcutSpec& nextChat();
    static const KavriShortcutSpec& sendMessage();
    static const KavriShortcutSpec& saveFile();
    static const KavriShortcutSpec& closeOverlays();

private:
    static const KavriShortcutSpec& named(QStringView id);
};
