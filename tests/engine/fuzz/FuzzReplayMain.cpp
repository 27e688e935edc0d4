// Runs a fuzz harness over seed files without libFuzzer, so every ordinary test run replays the seed
// corpora (and every crasher once added to them) through the same entry point the fuzzer drives.
//
// Usage: <program> [file-or-folder...]; with no arguments, the folders compiled in as
// KAVRI_FUZZ_SEED_DIRS (separated by ';').

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replayFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray data = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()),
                           static_cast<size_t>(data.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList targets;
    for (int i = 1; i < argc; ++i)
        targets << QString::fromLocal8Bit(argv[i]);
#ifdef KAVRI_FUZZ_SEED_DIRS
    if (targets.isEmpty())
        targets = QString::fromUtf8(KAVRI_FUZZ_SEED_DIRS).split(QLatin1Char(';'), Qt::SkipEmptyParts);
#endif
    int failures = 0;
    int replayed = 0;
    for (const QString& target : targets) {
        const QFileInfo info(target);
        if (info.isDir()) {
            const QStringList names = QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            if (names.isEmpty()) {
                std::fprintf(stderr, "no seeds in %s\n", qPrintable(target));
                ++failures;
            }
            for (const QString& name : names) {
                failures += replayFile(QDir(target).filePath(name));
                ++replayed;
            }
        } else {
            failures += replayFile(target);
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return failures == 0 && replayed > 0 ? 0 : 1;
}
