#pragma once

#include <QMetaType>

// The pane that has the keyboard focus.
enum class ActivePane
{
    sidebar,
    chat,
    preview
};

Q_DECLARE_METATYPE(ActivePane)
