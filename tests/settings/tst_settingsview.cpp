#include "AppStoresFixture.h"
#include "support/ColourContrast.h"
#include "support/EventQuiet.h"
#include "support/TestSupport.h"

#include "components/EngineStatusBadge.h"
#include "platform/DelayedJob.h"
#include "platform/DesktopAppearance.h"
#include "platform/ManualTimers.h"
#include "platform/SettingsKeys.h"
#include "settings/AccountSection.h"
#include "settings/EngineSection.h"
#include "settings/GeneralSection.h"
#include "settings/MemorySection.h"
#include "settings/MemorySyncRow.h"
#include "settings/ModelsSection.h"
#include "settings/ProviderKeyRow.h"
#include "settings/SegmentedPicker.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "settings/SettingsSecretField.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSidebar.h"
#include "settings/SettingsSidebarRow.h"
#include "settings/SettingsStatusPill.h"
#include "settings/SettingsView.h"
#include "stores/ClaudeCodeMemorySync.h"
#include "theme/AppPalette.h"
#include "theme/AppearanceController.h"
#include "theme/FocusRing.h"
#include "theme/MotionPreference.h"

#include "components/ToggleSwitch.h"
#include <QDBusConnection>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

using TestSupport::contrastRatio;

// The colour drawn in `widget` that stands out most from `background`.
QColor strongestInk(QWidget* widget, const QColor& background)
{
    QWidget* window = widget->window();
    const QImage image = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    QColor best = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (contrastRatio(c, background) > contrastRatio(best, background))
                best = c;
        }
    }
    return best;
}

QStringList sectionTitles(const SettingsView& view)
{
    QStringList out;
    for (SettingsSection* s : view.sections())
        out << s->title();
    return out;
}

QStringList rowTitles(const SettingsRows* rows)
{
    QStringList out;
    for (QWidget* w : rows->rows()) {
        if (auto* row = qobject_cast<SettingsRow*>(w))
            out << row->titleLabel()->text() + QStringLiteral(" / ") + row->subtitleLabel()->text();
    }
    return out;
}

} // namespace

class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_f = std::make_unique<AppStoresFixture>(); }
    void cleanup() { m_f.reset(); }

    void opensOnSettingsTab_andSwitches();
    void escapeGoesBack_onlyWhenOffered();
    void backToApp_ringFollowsALiveSwitchToDark();
    void versionLabel_data();
    void versionLabel();
    void account_notConfiguredWinsOverEveryState();
    void account_signInShowsCancel_lastErrorRow();
    void keys_saveRule_restartOnceAfterBurst();
    void keys_neverInTheSettingsFile();
    void keys_aKeyThatCannotBeStoredSaysSoAndStaysInTheField();
    void keys_rowsHiddenInHostedMode();
    void hostedCredits_withoutAHostedService_areShownDisabledWithTheirReason();
    void keyRow_hintTiming();
    void keyRow_openingWithStoredKeyShowsNoHint();
    void appearance_unknownShowsSystem_choosingWrites();
    void engine_restartIsStopThenStart();
    void memory_notDetected();
    void memory_rowsFollowTheFileSystem();
    void memory_noticesProjectsFolderMadeMeanwhile();
    void keyRow_hintFadesUnlessReduceMotion_data();
    void keyRow_hintFadesUnlessReduceMotion();
    void links_followAppearanceAsReadableLinks();

private:
    std::unique_ptr<AppStoresFixture> m_f;
};

void TestSettingsView::opensOnSettingsTab_andSwitches()
{
    SettingsView view(SettingsBack::none, m_f->stores());
    QCOMPARE(view.selectedTab(), SettingsTab::settings);
    QCOMPARE(view.headerTitle()->text(), QStringLiteral("Settings"));
    QCOMPARE(view.headerDescription()->text(),
             QStringLiteral("Manage account, models, local keys, and appearance."));
    QCOMPARE(sectionTitles(view), (QStringList{"Account", "Models", "General"}));
    QVERIFY(view.sidebar()->row(SettingsTab::settings)->isChecked());

    view.sidebar()->row(SettingsTab::advanced)->click();
    QCOMPARE(view.headerTitle()->text(), QStringLiteral("Advanced"));
    QCOMPARE(view.headerDescription()->text(), QStringLiteral("Manage engine behavior and memory sync."));
    QCOMPARE(sectionTitles(view), (QStringList{"Engine", "Memory"}));
    QVERIFY(view.sidebar()->row(SettingsTab::advanced)->isChecked());
    QVERIFY(!view.sidebar()->row(SettingsTab::settings)->isChecked());

    SettingsView again(SettingsBack::none, m_f->stores());
    QCOMPARE(again.selectedTab(), SettingsTab::settings);
}

void TestSettingsView::escapeGoesBack_onlyWhenOffered()
{
    int backs = 0;
    SettingsView with(SettingsBack::offered, m_f->stores());
    connect(&with, &SettingsView::backRequested, this, [&] { ++backs; });
    with.show();
    QVERIFY(QTest::qWaitForWindowExposed(&with));
    QCOMPARE(with.backButton()->text(), QStringLiteral("Back to app"));
    QTest::keyClick(&with, Qt::Key_Escape);
    QCOMPARE(backs, 1);
    with.backButton()->click();
    QCOMPARE(backs, 2);

    SettingsView without(SettingsBack::none, m_f->stores());
    connect(&without, &SettingsView::backRequested, this, [&] { ++backs; });
    QCOMPARE(without.backButton(), nullptr);
    without.show();
    QVERIFY(QTest::qWaitForWindowExposed(&without));
    QTest::keyClick(&without, Qt::Key_Escape); // nowhere to go back to
    QCOMPARE(backs, 2);
    const auto labels = without.sidebar()->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel* l) { return l->text() == QLatin1String("Kavri"); }));
}

void TestSettingsView::versionLabel_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("label");
    QTest::newRow("both") << "1.2.0"
                          << "45"
                          << "Kavri 1.2.0 (45)";
    QTest::newRow("no build") << "1.2.0"
                              << ""
                              << "Kavri 1.2.0 (?)";
    QTest::newRow("nothing") << ""
                             << ""
                             << "Kavri ? (?)";
}

void TestSettingsView::versionLabel()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, label);
    QCOMPARE(SettingsSidebar::versionLabel(version, build), label);
}

void TestSettingsView::account_notConfiguredWinsOverEveryState()
{
    AccountSection section(*m_f->account, {});
    QCOMPARE(rowTitles(section.rows()),
             (QStringList{"Kavri account / Sign-in is not configured for this build."}));
    m_f->account->setLastError(QStringLiteral("Balance <b>request</b> failed"));
    QCOMPARE(rowTitles(section.rows()),
             (QStringList{"Kavri account / Sign-in is not configured for this build.",
                          "Last error / Balance <b>request</b> failed"}));
    for (QWidget* w : section.rows()->rows())
        QCOMPARE(static_cast<SettingsRow*>(w)->subtitleLabel()->textFormat(), Qt::PlainText);
    QVERIFY(section.findChildren<QPushButton*>().isEmpty());
}

void TestSettingsView::account_signInShowsCancel_lastErrorRow()
{
    AppStoresFixture hosted(true);
    QList<QUrl> opened;
    hosted.account->setURLOpener([&](const QUrl& url) { opened << url; });
    AccountSection section(*hosted.account, {});
    QTRY_COMPARE(hosted.account->authState(), KavriAccountStore::AuthState::signedOut);
    QCOMPARE(rowTitles(section.rows()),
             (QStringList{"Kavri account / Sign in to use Kavri credits and hosted models."}));

    QPushButton* signIn = section.findChild<QPushButton*>();
    QVERIFY(signIn);
    QCOMPARE(signIn->text(), QStringLiteral("Sign in with Google"));
    signIn->click();
    QCOMPARE(hosted.account->authState(), KavriAccountStore::AuthState::signingIn);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(rowTitles(section.rows()), (QStringList{"Kavri account / Opening Google sign-in."}));

    QPushButton* cancel = nullptr;
    for (QPushButton* b : section.findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Cancel"))
            cancel = b;
    }
    QVERIFY(cancel);
    cancel->click();
    QCOMPARE(hosted.account->authState(), KavriAccountStore::AuthState::signedOut);
}

void TestSettingsView::keys_saveRule_restartOnceAfterBurst()
{
    m_f->modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    ManualTimers timers;
    m_f->apiKeys->setKeysChangedTimers(&timers);
    const auto detach = qScopeGuard([&] { m_f->apiKeys->setKeysChangedTimers(nullptr); });
    m_f->apiKeys->setKeysChangedDelayMs(50);
    int restarts = 0;
    m_f->apiKeys->setOnKeysChanged([&] { ++restarts; });
    ModelsSection section(*m_f->apiKeys, *m_f->modelAccess, {});
    SettingsSecretField* field = section.openAIRow()->field();

    QTest::keyClicks(field, QStringLiteral("sk-abc"));
    QCOMPARE(m_f->apiKeys->openaiAPIKey(), QStringLiteral("sk-abc"));
    QCOMPARE(section.openAIRow()->pill()->title(), QStringLiteral("Connected"));
    QCOMPARE(restarts, 0);
    timers.advance(50);
    QCOMPARE(restarts, 1);
    timers.advance(500);
    QCOMPARE(restarts, 1); // one restart for the whole burst

    // Clearing the field removes the key.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(m_f->apiKeys->openaiAPIKey(), QString());
    QCOMPARE(section.openAIRow()->pill()->title(), QStringLiteral("Missing"));
    timers.advance(50);
    QCOMPARE(restarts, 2);

    // Spaces only are stored as typed but are no usable key.
    QTest::keyClicks(field, QStringLiteral("   "));
    QCOMPARE(m_f->apiKeys->openaiAPIKey(), QStringLiteral("   "));
    QCOMPARE(section.openAIRow()->pill()->title(), QStringLiteral("Missing"));
}

void TestSettingsView::keys_neverInTheSettingsFile()
{
    m_f->modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    {
        ModelsSection section(*m_f->apiKeys, *m_f->modelAccess, {});
        QTest::keyClicks(section.anthropicRow()->field(), QStringLiteral("sk-ant-secret-value"));
        QCOMPARE(section.anthropicRow()->field()->echoMode(), QLineEdit::Password);
    }
    m_f->settings.reset(new AppSettings(m_f->dir.filePath(QStringLiteral("settings.ini"))));
    QFile file(m_f->dir.filePath(QStringLiteral("settings.ini")));
    if (file.open(QIODevice::ReadOnly))
        QVERIFY(!file.readAll().contains("sk-ant-secret-value"));
    QCOMPARE(m_f->apiKeys->anthropicAPIKey(), QStringLiteral("sk-ant-secret-value"));
}

// With no keyring, a key goes to the private key file; when that cannot be written (here a file stands
// where its folder goes) the row says so and why, the key stays in the field, and once it is stored the
// row is as before.
void TestSettingsView::keys_aKeyThatCannotBeStoredSaysSoAndStaysInTheField()
{
    m_f->modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    const QString keys = m_f->dir.filePath(QStringLiteral("keys"));
    QDir(keys).removeRecursively();
    QVERIFY(TestSupport::writeFile(keys, "not a folder"));
    ModelsSection section(*m_f->apiKeys, *m_f->modelAccess, {});
    ProviderKeyRow* row = section.anthropicRow();

    QTest::keyClicks(row->field(), QStringLiteral("sk-ant-typed"));
    m_f->apiKeys->savePendingKeys();
    const QString reason = keys + QStringLiteral(" is not a folder.");
    QTRY_COMPARE(row->row()->subtitleLabel()->text(),
                 QStringLiteral("The key could not be stored: ") + reason);
    QCOMPARE(row->field()->text(), QStringLiteral("sk-ant-typed"));
    QCOMPARE(m_f->apiKeys->storeError(QStringLiteral("api.anthropic")), std::optional(reason));

    QVERIFY(QFile::remove(keys));
    QTest::keyClicks(row->field(), QStringLiteral("2"));
    m_f->apiKeys->savePendingKeys();
    QTRY_COMPARE(row->row()->subtitleLabel()->text(), QStringLiteral("Used for Claude models."));
    QCOMPARE(TestSupport::readSecret(*m_f->secrets, QStringLiteral("api.anthropic")),
             std::optional(QStringLiteral("sk-ant-typed2")));
}

void TestSettingsView::keys_rowsHiddenInHostedMode()
{
    m_f->modelAccess->selectMode(ModelAccessMode::kavri);
    ModelsSection section(*m_f->apiKeys, *m_f->modelAccess, {});
    section.show();
    QVERIFY(!section.keyRows()->isVisible());
    QCOMPARE(section.accessPicker()->currentIndex(), 0);
    section.accessPicker()->button(1)->click();
    QCOMPARE(m_f->modelAccess->mode(), ModelAccessMode::bringYourOwnKey);
    QCOMPARE(m_f->settings->value(QStringLiteral("model.accessMode")).toString(),
             QStringLiteral("bringYourOwnKey"));
    QVERIFY(section.keyRows()->isVisible());
}

void TestSettingsView::hostedCredits_withoutAHostedService_areShownDisabledWithTheirReason()
{
    m_f->settings->setValue(QStringLiteral("model.accessMode"), QStringLiteral("kavri")); // an older run's
    ModelAccessStore access(*m_f->settings, ModelAccessStore::Hosted::unavailable);
    ModelsSection section(*m_f->apiKeys, access, {});
    section.show();
    QCOMPARE(access.mode(), ModelAccessMode::bringYourOwnKey);
    QCOMPARE(section.accessPicker()->currentIndex(), 1);
    QVERIFY(section.keyRows()->isVisible());
    QPushButton* hosted = section.accessPicker()->button(0);
    QCOMPARE(hosted->text(), QStringLiteral("Kavri credits"));
    QVERIFY(!hosted->isEnabled());
    QCOMPARE(section.accessRow()->subtitleLabel()->text(), ModelAccessStore::hostedUnavailableReason());
    QCOMPARE(hosted->toolTip(), ModelAccessStore::hostedUnavailableReason());

    QTest::mouseClick(hosted, Qt::LeftButton);
    QCOMPARE(access.mode(), ModelAccessMode::bringYourOwnKey);
    QCOMPARE(section.accessPicker()->currentIndex(), 1);
    QVERIFY(section.keyRows()->isVisible());
}

void TestSettingsView::keyRow_hintTiming()
{
    QStringList typed;
    ManualTimers timers;
    ProviderKeyRow row({QStringLiteral("OpenAI"), QStringLiteral("Used for GPT models."),
                        QStringLiteral("sk-..."), QUrl(QStringLiteral("https://example.invalid/keys")), true},
                       [&](const QString& text) { typed << text; }, {});
    row.setHintTimings(100, 400);
    row.setHintTimers(&timers);
    row.setKey(QString(), false); // first value: no change
    QVERIFY(!row.isHintShown());
    QCOMPARE(timers.pendingCount(), 0);

    row.setKey(QStringLiteral("s"), true);
    timers.advance(99);
    QVERIFY(!row.isHintShown()); // only after the quiet period
    timers.advance(1);
    QVERIFY(row.isHintShown());

    // An edit while shown keeps it up, and the new schedule hides it later.
    row.setKey(QStringLiteral("sk"), true);
    QVERIFY(row.isHintShown());
    timers.advance(100 + 399);
    QVERIFY(row.isHintShown());
    timers.advance(1);
    QVERIFY(!row.isHintShown());

    row.setKey(QStringLiteral("sk"), true); // same text: no hint
    QCOMPARE(timers.pendingCount(), 0);
    QVERIFY(!row.isHintShown());
}

void TestSettingsView::keyRow_openingWithStoredKeyShowsNoHint()
{
    m_f->modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    m_f->apiKeys->setAnthropicAPIKey(QStringLiteral("sk-ant-stored"));
    // Lent to the row below, so made before the section: the row's jobs stop on it as they go.
    ManualTimers timers;
    ModelsSection section(*m_f->apiKeys, *m_f->modelAccess, {});
    ProviderKeyRow* row = section.anthropicRow();
    const auto jobs = row->findChildren<DelayedJob*>();
    QVERIFY(!jobs.isEmpty());
    for (const DelayedJob* job : jobs)
        QVERIFY(!job->isPending());
    // Nor is one scheduled by anything the opening left queued.
    row->setHintTimers(&timers);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(timers.pendingCount(), 0);
    QVERIFY(!row->isHintShown());
    QCOMPARE(section.anthropicRow()->pill()->title(), QStringLiteral("Connected"));
    QCOMPARE(section.anthropicRow()->field()->text(), QStringLiteral("sk-ant-stored"));
}

void TestSettingsView::appearance_unknownShowsSystem_choosingWrites()
{
    m_f->settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("sepia"));
    GeneralSection section(*m_f->settings);
    QCOMPARE(section.appearancePicker()->currentIndex(), 0);
    section.appearancePicker()->button(2)->click();
    QCOMPARE(m_f->settings->value(SettingsKeys::appearancePreference).toString(), QStringLiteral("dark"));
    m_f->settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    QCOMPARE(section.appearancePicker()->currentIndex(), 1);
}

void TestSettingsView::engine_restartIsStopThenStart()
{
    EngineSection section(*m_f->sidecar);
    QList<SidecarState> states;
    connect(m_f->sidecar.get(), &SidecarController::stateChanged, &section,
            [&] { states << m_f->sidecar->state(); });
    section.restartButton()->click();
    QVERIFY(!states.isEmpty());
    QVERIFY(states.first().isStarting());
    QCOMPARE(section.badge()->state(), m_f->sidecar->state());
}

void TestSettingsView::memory_notDetected()
{
    MemorySection section(*m_f->settings, *m_f->workspaces);
    QCOMPARE(
        rowTitles(section.rows()),
        (QStringList{"Claude Code sync / Claude Code was not detected. Memories stay local to this app."}));
    QVERIFY(section.workspaceRows()->rows().isEmpty());
}

void TestSettingsView::memory_rowsFollowTheFileSystem()
{
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.claude/projects"));
    QVERIFY(ClaudeCodeMemorySync::isClaudeCodeAvailable());
    const QString folder = m_f->makeFolder(QStringLiteral("project"));
    m_f->workspaces->addWorkspace(QUrl::fromLocalFile(folder));
    QTRY_COMPARE(m_f->workspaces->workspaces().size(), 1);

    MemorySection section(*m_f->settings, *m_f->workspaces);
    QCOMPARE(rowTitles(section.rows()).size(), 1);
    QCOMPARE(section.workspaceRows()->rows().size(), 1);
    auto* row = qobject_cast<MemorySyncRow*>(section.workspaceRows()->rows().first());
    QVERIFY(row);
    row->refreshState();
    QVERIFY(!row->toggle()->isChecked());
    QCOMPARE(row->row()->subtitleLabel()->text(), folder);

    row->toggle()->click(); // on: the link is made
    QVERIFY(ClaudeCodeMemorySync::isSynced(folder));
    QVERIFY(row->toggle()->isChecked());
    QVERIFY(!row->errorText());

    // A link taken apart outside the app shows on the next appearance only.
    QVERIFY(!ClaudeCodeMemorySync::disable(folder).has_value());
    QVERIFY(row->toggle()->isChecked());
    row->refreshState();
    QVERIFY(!row->toggle()->isChecked());

    // A failure shows the error and the real state; the next switch brings the path back.
    const QString agentMemory = ClaudeCodeMemorySync::memoryDirectory(folder);
    QDir(agentMemory).removeRecursively();
    QDir().mkpath(QFileInfo(agentMemory).absolutePath());
    QFile busy(agentMemory);
    QVERIFY(busy.open(QIODevice::WriteOnly));
    busy.close();
    row->toggle()->click();
    QVERIFY(row->errorText().has_value());
    QVERIFY(!row->toggle()->isChecked());
    QCOMPARE(row->row()->subtitleLabel()->text(), *row->errorText());
    QFile::remove(agentMemory);
    row->toggle()->click();
    QVERIFY(!row->errorText());
    QCOMPARE(row->row()->subtitleLabel()->text(), folder);
    QVERIFY(row->toggle()->isChecked());
}

void TestSettingsView::memory_noticesProjectsFolderMadeMeanwhile()
{
    const QString projects = QDir::homePath() + QStringLiteral("/.claude/projects");
    QDir(projects).removeRecursively();
    MemorySection section(*m_f->settings, *m_f->workspaces);
    section.show();
    QCOMPARE(rowTitles(section.rows()).size(), 1);
    QVERIFY(rowTitles(section.rows()).first().startsWith(QLatin1String("Claude Code sync")));

    // Made while the screen was away: noticed when the section is shown again.
    QVERIFY(QDir().mkpath(projects));
    section.hide();
    section.show();
    QVERIFY(rowTitles(section.rows()).first().startsWith(QLatin1String("Sync new workspaces")));

    // Removed while the window was in the background: noticed when it becomes active again.
    QVERIFY(QDir(projects).removeRecursively());
    QEvent activation(QEvent::ActivationChange);
    QApplication::setActiveWindow(&section);
    if (!QTest::qWaitForWindowActive(&section))
        QSKIP("This platform cannot activate a window");
    QCoreApplication::sendEvent(&section, &activation);
    QVERIFY(rowTitles(section.rows()).first().startsWith(QLatin1String("Claude Code sync")));
}

void TestSettingsView::keyRow_hintFadesUnlessReduceMotion_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduce motion") << true;
}

void TestSettingsView::keyRow_hintFadesUnlessReduceMotion()
{
    QFETCH(bool, reduceMotion);
    const bool before = MotionPreference::isReduced();
    MotionPreference::shared().setReduceMotion(reduceMotion);
    ProviderKeyRow row({QStringLiteral("OpenAI"), QStringLiteral("Used for GPT models."),
                        QStringLiteral("sk-..."), QUrl(QStringLiteral("https://example.invalid/keys")), true},
                       {}, {});
    row.show();
    row.setHintTimings(0, 300);
    row.setKey(QString(), false);
    row.setKey(QStringLiteral("s"), true);
    QVERIFY(QTest::qWaitFor([&] { return row.isHintShown(); }));
    if (reduceMotion) {
        // Shown at once, in full.
        QVERIFY(!row.isHintFading());
        QCOMPARE(row.hintOpacity(), 1.0);
    } else {
        QVERIFY(row.isHintFading());
        QVERIFY(row.hintOpacity() < 1.0);
        QTRY_COMPARE(row.hintOpacity(), 1.0);
    }
    QVERIFY(QTest::qWaitFor([&] { return !row.isHintShown(); }, 5000));
    if (reduceMotion) {
        QCOMPARE(row.hintOpacity(), 0.0);
        QVERIFY(row.hint()->isHidden());
    } else {
        // Fading out, still on screen until the fade ends.
        QVERIFY(row.isHintFading());
        QVERIFY(row.hint()->isVisible());
        QTRY_VERIFY(row.hint()->isHidden());
    }
    MotionPreference::shared().setReduceMotion(before);
}

void TestSettingsView::links_followAppearanceAsReadableLinks()
{
    ProviderKeyRow row({QStringLiteral("Anthropic"), QStringLiteral("Used for Claude models."),
                        QStringLiteral("sk-ant-..."), QUrl(QStringLiteral("https://example.invalid/keys")),
                        true},
                       {}, {});
    row.resize(700, 120);
    row.setAutoFillBackground(true);
    row.show();
    // Opened in light, then switched to dark and back while shown.
    for (const bool dark : {false, true, false}) {
        const QPalette palette = AppPalette::applicationPalette(dark);
        row.setPalette(palette);
        QApplication::processEvents();
        const QColor background = palette.color(QPalette::Window);
        const QColor ink = strongestInk(row.keyLink(), background);
        QVERIFY2(contrastRatio(ink, background) >= 4.5,
                 qPrintable(ink.name() + QStringLiteral(" on ") + background.name()));
        // A link, not more body text: its colour is not the text colour.
        QVERIFY2(contrastRatio(ink, palette.color(QPalette::WindowText)) > 1.5, qPrintable(ink.name()));
    }
    auto* link = qobject_cast<SettingsLink*>(row.keyLink());
    QVERIFY(link);
    link->clearFocus();
    QVERIFY(!link->isUnderlined());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(link, &enter);
    QVERIFY(link->isUnderlined());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    QVERIFY(!link->isUnderlined());
}

// Switched from light to dark with "Back to app" focused: its ring is drawn in the dark blue, not
// the light one (2.6:1 on the dark sidebar).
void TestSettingsView::backToApp_ringFollowsALiveSwitchToDark()
{
    DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
    AppearanceController appearance(*m_f->settings, desktop);
    appearance.applyAppearance(AppAppearance::light);
    SettingsView view(SettingsBack::offered, m_f->stores());
    view.resize(1000, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QPushButton* back = view.backButton();
    FocusRing::setKeyboardMode(true);
    back->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(back->hasFocus());

    appearance.applyAppearance(AppAppearance::dark);
    TestSupport::settle();
    const QColor dark = AppPalette::link().variant(true);
    const QColor light = AppPalette::link().variant(false);
    QCOMPARE(FocusRing::color(back), dark);
    const QImage image = back->grab().toImage();
    int darkPixels = 0;
    int lightPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            darkPixels += c == dark.rgb();
            lightPixels += c == light.rgb();
        }
    }
    QVERIFY2(darkPixels > 20 && lightPixels == 0,
             qPrintable(QStringLiteral("dark %1, light %2").arg(darkPixels).arg(lightPixels)));
    appearance.applyAppearance(AppAppearance::light);
}

QTEST_MAIN(TestSettingsView)

#include "tst_settingsview.moc"
