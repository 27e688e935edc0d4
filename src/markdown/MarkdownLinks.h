#pragma once

#include <QUrl>

// The links a rendered Markdown text may open: only http, https and mailto addresses, and only through
// the desktop's URL handler. Every other scheme (file, javascript, data, the app's own, relative) does
// nothing.
namespace MarkdownLinks {

bool isOpenable(const QUrl& url);
// Opens `url` when it is openable; returns whether it was handed on.
bool open(const QUrl& url);

} // namespace MarkdownLinks
