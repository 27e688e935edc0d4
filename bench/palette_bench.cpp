// The "/" palette's cost per keystroke with 1,000 skills: the controller's update (detection, fuzzy
// match and ranking) plus handing the result to the panel's model, as typing does.
#include "chat/palette/PaletteController.h"
#include "chat/palette/PalettePanel.h"
#include "chat/palette/SkillsPaletteSource.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>

int main(int argc, char* argv[])
{
    // Without a platform chosen, it runs offscreen so the panel can be shown with no display; a
    // QT_QPA_PLATFORM already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList words{"review",   "refactor",  "test",      "deploy",  "summarize",
                            "explain",  "format",    "lint",      "migrate", "release",
                            "document", "translate", "benchmark", "profile", "search"};
    // The fixed seed gives the same 1,000 skill names on every run, so timings compare across
    // runs.
    std::mt19937 random(7);
    QList<SkillSummary> skills;
    for (int i = 0; i < 1000; ++i) {
        // Two random words joined by a hyphen, then the index, such as "lint-review12"; the index
        // keeps every name distinct.
        const QString name = words[random() % words.size()] + QLatin1Char('-') +
                             words[random() % words.size()] + QString::number(i);
        skills.append(SkillSummary{name, QStringLiteral("Runs %1 over the workspace and reports").arg(name)});
    }
    // The loader calls back at once with the whole list, so no update waits for skills to arrive.
    auto source = std::make_shared<SkillsPaletteSource>(
        [skills](const QString&, QObject*, SkillsPaletteSource::SkillsCallback callback) {
            callback(skills);
        },
        QStringLiteral("/bench"));

    PaletteController controller;
    PalettePanel panel;
    panel.resize(900, 260);
    panel.show();
    // Each state change hands the open state to the panel, so the timed update includes the
    // model's work; a null state is skipped.
    QObject::connect(&controller, &PaletteController::stateChanged, &panel, [&] {
        if (controller.state())
            panel.setOpenState(*controller.state());
    });
    controller.setSources({source});
    // This first load is not timed.
    controller.update(QStringLiteral("/")); // first load

    const QStringList typed{"/",   "/r",   "/re",   "/rev", "/revi", "/revie", "/review", "/d",
                            "/de", "/dep", "/depl", "/t",   "/te",   "/tes",   "/test",   "/s",
                            "/su", "/sum", "/e",    "/ex",  "/exp",  "/m",     "/mi"};
    std::vector<double> samples;
    for (int round = 0; round < 20; ++round) {
        for (const QString& text : typed) {
            QElapsedTimer timer;
            timer.start();
            controller.update(QStringLiteral("please ") + text);
            samples.push_back(timer.nsecsElapsed() / 1000.0);
        }
        // Closing and running the event loop after each round makes every round start from a newly
        // opened palette.
        controller.close();
        QCoreApplication::processEvents();
    }
    std::sort(samples.begin(), samples.end());
    // With 20 rounds of 23 keystrokes there are 460 samples; the median is sorted index 230 and
    // p95 is index 437.
    const double median = samples[samples.size() / 2];
    const double p95 = samples[samples.size() * 95 / 100];
    std::printf("keystrokes %zu, p95 %.0f us\n", samples.size(), p95);
    std::printf("median_us rank_1000_skills %.0f\n", median);
    return 0;
}
