#include "app/LogoutRequest.h"
#include "app/UnsavedEditsGuard.h"

#include <QTest>

class TestUnsavedEditsGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mayClose_asksOnlyAboutUnsavedEdits_data();
    void mayClose_asksOnlyAboutUnsavedEdits();
    void mayClose_waitsForTheSaveOutcome_data();
    void mayClose_waitsForTheSaveOutcome();
    void logout_runsTheGuardAndCancelsWhenEditsWouldBeLost_data();
    void logout_runsTheGuardAndCancelsWhenEditsWouldBeLost();
};

namespace {

// The session manager as the guard sees it.
class FakeLogoutRequest final : public LogoutRequest
{
public:
    explicit FakeLogoutRequest(bool interaction) : m_interaction(interaction) {}
    bool allowsInteraction() override
    {
        ++interactionRequests;
        return m_interaction;
    }
    void release() override { ++releases; }
    void cancel() override { ++cancels; }

    int interactionRequests = 0;
    int releases = 0;
    int cancels = 0;

private:
    bool m_interaction;
};

} // namespace

void TestUnsavedEditsGuard::mayClose_asksOnlyAboutUnsavedEdits_data()
{
    QTest::addColumn<bool>("previewShown");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("closes");

    QTest::newRow("no preview shown")
        << false << false << int(QMessageBox::Cancel) << true << false << 0 << true;
    QTest::newRow("nothing unsaved") << true << false << int(QMessageBox::Cancel) << true << false << 0
                                     << true;
    QTest::newRow("save") << true << true << int(QMessageBox::Save) << true << true << 1 << true;
    QTest::newRow("save fails") << true << true << int(QMessageBox::Save) << false << true << 1 << false;
    QTest::newRow("discard") << true << true << int(QMessageBox::Discard) << true << true << 0 << true;
    QTest::newRow("cancel") << true << true << int(QMessageBox::Cancel) << true << true << 0 << false;
    QTest::newRow("question closed") << true << true << int(QMessageBox::NoButton) << true << true << 0
                                     << false;
}

void TestUnsavedEditsGuard::mayClose_asksOnlyAboutUnsavedEdits()
{
    QFETCH(bool, previewShown);
    QFETCH(bool, unsaved);
    QFETCH(int, answer);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, asked);
    QFETCH(int, saves);
    QFETCH(bool, closes);

    bool dirty = unsaved;
    int saveCount = 0;
    bool wasAsked = false;
    const auto context = [&]() -> std::optional<KavriPreviewCommandContext> {
        if (!previewShown)
            return std::nullopt;
        KavriPreviewCommandContext c;
        c.save = [&] {
            ++saveCount;
            if (saveSucceeds)
                dirty = false;
        };
        c.isEditing = dirty;
        c.canSave = dirty;
        c.hasUnsavedEdits = dirty;
        return c;
    };
    const bool result = UnsavedEditsGuard::mayClose(context, [&] {
        wasAsked = true;
        return QMessageBox::StandardButton(answer);
    });
    QCOMPARE(wasAsked, asked);
    QCOMPARE(saveCount, saves);
    QCOMPARE(result, closes);
}

void TestUnsavedEditsGuard::mayClose_waitsForTheSaveOutcome_data()
{
    QTest::addColumn<bool>("saveRunning");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("closes");
    QTest::newRow("saved") << false << true << true;
    QTest::newRow("save refused") << false << false << false;
    // A save already under way leaves nothing to save right now, yet the edits are not on disk.
    QTest::newRow("save running, then saved") << true << true << true;
    QTest::newRow("save running, then refused") << true << false << false;
}

void TestUnsavedEditsGuard::mayClose_waitsForTheSaveOutcome()
{
    QFETCH(bool, saveRunning);
    QFETCH(bool, saved);
    QFETCH(bool, closes);
    int waits = 0;
    bool asked = false;
    const auto context = [&]() -> std::optional<KavriPreviewCommandContext> {
        KavriPreviewCommandContext c;
        c.save = [] {};
        c.saveAndWait = [&] {
            ++waits;
            return saved;
        };
        c.isEditing = true;
        c.canSave = !saveRunning;
        c.hasUnsavedEdits = true;
        return c;
    };
    const bool result = UnsavedEditsGuard::mayClose(context, [&] {
        asked = true;
        return QMessageBox::Save;
    });
    QVERIFY(asked);
    QCOMPARE(waits, 1);
    QCOMPARE(result, closes);
}

void TestUnsavedEditsGuard::logout_runsTheGuardAndCancelsWhenEditsWouldBeLost_data()
{
    QTest::addColumn<bool>("interaction");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("nothing unsaved") << true << false << int(QMessageBox::Cancel) << true << false << 0
                                     << false;
    QTest::newRow("cancel") << true << true << int(QMessageBox::Cancel) << true << true << 0 << true;
    QTest::newRow("question closed") << true << true << int(QMessageBox::NoButton) << true << true << 0
                                     << true;
    QTest::newRow("discard") << true << true << int(QMessageBox::Discard) << true << true << 0 << false;
    QTest::newRow("save") << true << true << int(QMessageBox::Save) << true << true << 1 << false;
    QTest::newRow("save fails") << true << true << int(QMessageBox::Save) << false << true << 1 << true;
    // Nobody may be asked: the edits are saved, or the logout does not happen.
    QTest::newRow("no interaction, nothing unsaved")
        << false << false << int(QMessageBox::Cancel) << true << false << 0 << false;
    QTest::newRow("no interaction, saved")
        << false << true << int(QMessageBox::Discard) << true << false << 1 << false;
    QTest::newRow("no interaction, save fails")
        << false << true << int(QMessageBox::Discard) << false << false << 1 << true;
}

void TestUnsavedEditsGuard::logout_runsTheGuardAndCancelsWhenEditsWouldBeLost()
{
    QFETCH(bool, interaction);
    QFETCH(bool, unsaved);
    QFETCH(int, answer);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, asked);
    QFETCH(int, saves);
    QFETCH(bool, cancelled);

    bool dirty = unsaved;
    int saveCount = 0;
    bool wasAsked = false;
    const auto context = [&]() -> std::optional<KavriPreviewCommandContext> {
        KavriPreviewCommandContext c;
        c.save = [] {};
        c.saveAndWait = [&] {
            ++saveCount;
            if (saveSucceeds)
                dirty = false;
            return !dirty;
        };
        c.isEditing = true;
        c.canSave = dirty;
        c.hasUnsavedEdits = dirty;
        return c;
    };
    FakeLogoutRequest request(interaction);
    UnsavedEditsGuard::answerLogout(request, context, [&] {
        wasAsked = true;
        return QMessageBox::StandardButton(answer);
    });
    QCOMPARE(wasAsked, asked);
    QCOMPARE(saveCount, saves);
    QCOMPARE(request.cancels, cancelled ? 1 : 0);
    // Interaction that was granted is handed back, so the other applications get their turn.
    QCOMPARE(request.releases, interaction ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestUnsavedEditsGuard)
#include "tst_unsavededitsguard.moc"
