// Fuzzes the palette's token detection, fuzzy ranking and acceptance with arbitrary drafts and skill
// lists. Input: the draft, then one skill name per line after a NUL byte. Checks that ranges stay
// inside the text, match positions inside the label and acceptance only ever replaces the token.
#include "chat/palette/PaletteController.h"
#include "chat/palette/PaletteTokenDetector.h"
#include "chat/palette/SkillsPaletteSource.h"

#include <QByteArray>
#include <QTextBoundaryFinder>

#include <cstdint>
#include <cstdlib>

namespace {

// Aborting turns a failed property into a crash that the fuzzer reports.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

int graphemes(const QString& text)
{
    int count = 0;
    // This counts boundaries after position 0: "ab" has boundaries at 1 and 2, so 2 graphemes.
    // Match positions are checked in that unit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Everything before the first NUL is the draft; with no NUL there are no skills.
    const qsizetype split = bytes.indexOf('\0');
    const QString draft = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    QList<SkillSummary> skills;
    if (split >= 0) {
        for (const QByteArray& line : bytes.mid(split + 1).split('\n'))
            skills.append(SkillSummary{QString::fromUtf8(line), QString()});
    }

    // Only "/" is passed as a trigger.
    const auto token = PaletteTokenDetector::detect(draft, {QStringLiteral("/")});
    if (token) {
        // A detected token is never empty and always runs to the end of the draft.
        check(token->start >= 0 && token->start < token->end && token->end == draft.size());
        check(draft.mid(token->start) == token->text);
        check(token->text == token->trigger + token->filter);
    }

    auto source = std::make_shared<SkillsPaletteSource>(
        [skills](const QString&, QObject*, SkillsPaletteSource::SkillsCallback callback) {
            callback(skills);
        },
        QStringLiteral("/fuzz"));
    PaletteController controller;
    controller.setSources({source});
    controller.update(draft);
    // The palette must be open exactly when a token was detected.
    check(controller.isOpen() == token.has_value());
    if (!controller.isOpen())
        return 0;

    for (const PaletteEntry& entry : controller.state()->entries) {
        if (!entry.matchedIndices)
            continue;
        const int length = graphemes(entry.label);
        int previous = -1;
        for (int position : *entry.matchedIndices) {
            check(position > previous && position < length);
            previous = position;
        }
    }
    // size % 7 − 3 gives a step between −3 and 3.
    controller.moveSelection(int(size % 7) - 3);
    const int selected = controller.state()->selectedIndex;
    check(controller.state()->entries.isEmpty()
              ? selected == 0
              : selected >= 0 && selected < controller.state()->entries.size());
    // The entries are copied before commit, which closes the palette.
    const auto entries = controller.state()->entries;
    const auto accepted = controller.commit(draft);
    if (accepted) {
        // token is set here because acceptance needs an open palette. The text before the token is
        // kept, and the selected label plus a space replaces the token.
        check(accepted->startsWith(draft.left(token->start)));
        check(accepted->endsWith(entries.at(selected).label + QLatin1Char(' ')));
        check(!controller.isOpen());
    }
    return 0;
}
