#pragma once

#include <QLatin1StringView>

// One stored setting: the name it is kept under and what reading it gives while it is absent or
// unreadable. AppSettings reads and writes it with its type, so a key cannot be read as a flag in one
// place and as a number in another, nor with two different defaults.
template <class T> struct Setting
{
    QLatin1StringView key;
    T fallback;
};
