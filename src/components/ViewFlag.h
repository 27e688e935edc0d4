#pragma once

#include <QObject>

// A Boolean piece of view state owned by one widget and read or written by others (the root window's
// "a divider is being dragged", "the account popover is open"). Setting the value it already holds
// notifies nobody.
class ViewFlag final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewFlag)
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit ViewFlag(bool initial = false, QObject* parent = nullptr) : QObject(parent), m_value(initial) {}

    bool value() const { return m_value; }
    void setValue(bool value)
    {
        if (m_value == value)
            return;
        m_value = value;
        Q_EMIT valueChanged(value);
    }
    void toggle() { setValue(!m_value); }

Q_SIGNALS:
    void valueChanged(bool value);

private:
    bool m_value;
};
