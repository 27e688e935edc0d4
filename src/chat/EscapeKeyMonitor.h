#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Sees every Escape key press of the application before the focused widget does, so the chat's Escape
// chain works wherever the focus is in the chat's window. Installed once for as long as it lives (the
// chat widget owns it); it acts only while that window is active with nothing open over it (a menu,
// a dialog, a popover) and no modifier but the keypad flag is held, and an Escape the chain used never
// reaches the focused widget.
class EscapeKeyMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EscapeKeyMonitor)

public:
    // `onEscape` returns true when it used the key.
    EscapeKeyMonitor(QWidget* view, std::function<bool()> onEscape);
    ~EscapeKeyMonitor() override;

    void setOnEscape(std::function<bool()> onEscape) { m_onEscape = std::move(onEscape); }

    // Monitors alive in the application (at most one per chat widget).
    static int installedCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    std::function<bool()> m_onEscape;
};
