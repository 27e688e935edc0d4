// The "/" palette panel: matches highlighted with the second row selected, and both empty states.
#include "Gallery.h"

#include "chat/palette/PalettePanel.h"
#include "chat/palette/SkillsPaletteSource.h"
#include "theme/AppPalette.h"

#include <QVBoxLayout>

namespace {

// Builds the panel's state for one filter. A SkillsPaletteSource is loaded whose loader hands back
// five skills inside the call, one of them without a description. Its id, its trigger and the
// entries it gives for `filter` are then copied in, with `selected` as the chosen row.
PaletteOpenState stateFor(const QString& filter, int selected)
{
    SkillsPaletteSource source(
        [](const QString&, QObject*, SkillsPaletteSource::SkillsCallback callback) {
            callback(QList<SkillSummary>{
                {QStringLiteral("code-review"),
                 QStringLiteral("Reviews the staged changes for bugs and style")},
                {QStringLiteral("review"), QStringLiteral("Review a pull request")},
                {QStringLiteral("summarize"), QStringLiteral("Summarize the conversation so far")},
                {QStringLiteral("reverse"), QString()},
                {QStringLiteral("Rebase-Everything"),
                 QStringLiteral(
                     "Rebases every branch onto main, one after another, stopping at the first conflict")},
            });
        },
        QStringLiteral("/gallery"));
    // The context object lives only for this call; everything the state needs is copied out of the
    // source before the call ends.
    QObject context;
    source.load(&context, {});
    PaletteOpenState state;
    state.sourceID = source.sourceID();
    state.trigger = source.trigger();
    state.filter = filter;
    state.entries = source.entries(filter);
    state.selectedIndex = selected;
    return state;
}

void renderPalette()
{
    QWidget stage;
    stage.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&stage);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* panel = new PalettePanel(&stage);
    layout->addWidget(panel);
    // The width stays at 560. After each new state, the height is taken from the stage's size
    // hint, so each picture fits its rows.
    stage.resize(560, 10);

    panel->setOpenState(stateFor(QStringLiteral("rev"), 1));
    stage.adjustSize();
    stage.resize(560, stage.sizeHint().height());
    stage.show();
    Gallery::save(&stage, QStringLiteral("palette-matches"));

    panel->setOpenState(stateFor(QString(), 0));
    stage.resize(560, stage.sizeHint().height());
    Gallery::save(&stage, QStringLiteral("palette-all"));

    // The filter zz gives the no-matches picture.
    panel->setOpenState(stateFor(QStringLiteral("zz"), 0));
    stage.resize(560, stage.sizeHint().height());
    Gallery::save(&stage, QStringLiteral("palette-no-matches"));

    // A state holding only the trigger, with no source id or entries, gives the no-skills picture.
    PaletteOpenState none;
    none.trigger = QStringLiteral("/");
    panel->setOpenState(none);
    stage.resize(560, stage.sizeHint().height());
    Gallery::save(&stage, QStringLiteral("palette-no-skills"));
}

Gallery::Sheet sheet(renderPalette);

} // namespace
