#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Re-applies a widget's own colours after an appearance change. Every widget hears of such a change in
// turn, so the colours are read once all of them have (on the next turn of the event loop), once per
// burst of change events, and never in reaction to the palette change that applying itself causes.
// Owned by the widget it styles.
class PaletteChangeFollower final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteChangeFollower)

public:
    PaletteChangeFollower(QWidget* owner, std::function<void()> apply);

    // Listens for palette changes of `object` too (e.g. the surroundings a style sheet reads from).
    void watch(QObject* object);
    void applyNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_apply;
    bool m_applying = false;
    bool m_pending = false;
};
