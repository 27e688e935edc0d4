#pragma once

#include "files/FolderEntry.h"

#include <QList>
#include <QLocale>
#include <QStringList>

// The few texts of a listing that decide how wide the table's columns must be: the longest names, kinds
// and size texts by character count. Taken where the listing is made (off the window's thread), so the
// window measures a few dozen texts whatever the folder holds.
struct FolderColumnSamples
{
    // How many of each are kept.
    static constexpr qsizetype kept = 16;

    QStringList names;
    QStringList kinds;
    QStringList sizes;

    static FolderColumnSamples of(const QList<FolderEntry>& entries, const QLocale& locale = QLocale());
};
