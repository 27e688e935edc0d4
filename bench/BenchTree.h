#pragma once

// A generated workspace tree shared by the benchmarks that scan or show one.

#include <QDir>
#include <QFile>
#include <QString>

#include <deque>

namespace BenchTree {

// Fills `root` with `entries` files and folders, breadth first: each folder gets a few subfolders
// and files until the budget is spent. Names mix case and digit runs so sorting does real work.
// Depth stays within the store's scan depth, so every tool sees the same entries.
inline void build(const QString& root, int entries)
{
    constexpr int foldersPerFolder = 5;
    constexpr int filesPerFolder = 12;
    constexpr int maxDepth = 6;
    struct Pending
    {
        QString path;
        int depth;
    };
    std::deque<Pending> queue{{root, 0}};
    int made = 0;
    while (made < entries && !queue.empty()) {
        const Pending folder = queue.front();
        queue.pop_front();
        for (int i = 0; i < filesPerFolder && made < entries; ++i, ++made) {
            QFile file(folder.path + QStringLiteral("/File%1_notes.txt").arg(made));
            file.open(QIODevice::WriteOnly);
        }
        if (folder.depth >= maxDepth)
            continue;
        for (int i = 0; i < foldersPerFolder && made < entries; ++i, ++made) {
            const QString sub = folder.path + QStringLiteral("/module%1").arg(made);
            QDir().mkdir(sub);
            queue.push_back({sub, folder.depth + 1});
        }
    }
}

} // namespace BenchTree
