#pragma once

#include "files/MarkdownFileMetadata.h"

// A file's text together with the metadata it was read under.
struct MarkdownFileSnapshot
{
    MarkdownFileMetadata metadata;
    QString source;

    friend bool operator==(const MarkdownFileSnapshot&, const MarkdownFileSnapshot&) = default;
};
