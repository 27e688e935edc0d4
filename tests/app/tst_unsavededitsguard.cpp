/*
 * Tests the guard that stands between unsaved edits in the shown preview file and either closing
 * the window or a session logout. mayClose receives the file's edit controller, or null when no
 * preview is shown, plus a callback standing in for the save question. Each case records whether
 * the question was asked, how many writes the document saw and whether closing may go on.
 * answerLogout runs the same guard through a fake session-manager request and is checked for
 * cancelling the logout and handing interaction back. A real document in edit mode backs every
 * case, and its writes can be made to fail on demand.
 */
#include "app/LogoutRequest.h"
#include "app/UnsavedEditsGuard.h"
#include "preview/PreviewEditController.h"
#include "support/ShownDocument.h"

#include <thread>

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
    // allowsInteraction gives this same answer on every call and counts each call.
    explicit FakeLogoutRequest(bool interaction) : m_interaction(interaction) {}
    bool allowsInteraction() override
    {
        ++interactionRequests;
        return m_interaction;
    }
    void release() override { ++releases; }
    void cancel() override { ++cancels; }

    // These count each call and are read by the logout test after the guard returns.
    int interactionRequests = 0;
    int releases = 0;
    int cancels = 0;

private:
    bool m_interaction;
};

// The shown file's edit controller, bound to a real document in edit mode, with or without unsaved
// edits, its write failing when told to.
struct ShownFile
{
    explicit ShownFile(bool unsaved)
    {
        // With unsaved edits the document has "mine " typed in; otherwise it only enters edit
        // mode. A failed edit is recorded as a test failure, but the constructor's caller carries
        // on.
        QVERIFY(shown.edit(unsaved ? QStringLiteral("mine ") : QString()));
        controller.prepare(shown.path, true);
        controller.bindDocument(&shown.doc());
    }
    // Counts every write attempt the document saw, failed ones included; the "save fails" rows
    // expect 1.
    int saves() const { return shown.writes; }
    void saveFails(bool fails)
    {
        // The error's kind and file name are what a failed write reports; they are set even when
        // writes succeed.
        shown.failWrites = fails;
        shown.writeError.kind = TextFileWriter::WriteError::Kind::notWritable;
        shown.writeError.fileName = QStringLiteral("a.txt");
    }

    ShownDocument shown;
    PreviewEditController controller;
};
} // namespace

void TestUnsavedEditsGuard::mayClose_asksOnlyAboutUnsavedEdits_data()
{
    QTest::addColumn<bool>("previewShown");
    QTest::addColumn<bool>("unsaved");
    // The answer is carried as an int holding a QMessageBox::StandardButton and is cast back
    // inside the question callback.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("closes");

    // Each row gives: preview shown, unsaved, answer, save succeeds, asked, saves, closes.
    QTest::newRow("no preview shown")
        << false << false << int(QMessageBox::Cancel) << true << false << 0 << true;
    QTest::newRow("nothing unsaved") << true << false << int(QMessageBox::Cancel) << true << false << 0
                                     << true;
    QTest::newRow("save") << true << true << int(QMessageBox::Save) << true << true << 1 << true;
    QTest::newRow("save fails") << true << true << int(QMessageBox::Save) << false << true << 1 << false;
    QTest::newRow("discard") << true << true << int(QMessageBox::Discard) << true << true << 0 << true;
    QTest::newRow("cancel") << true << true << int(QMessageBox::Cancel) << true << true << 0 << false;
    // NoButton stands for the question being dismissed without a choice, and it blocks the close
    // just as Cancel does.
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

    ShownFile file(unsaved);
    // This has no effect in rows that write nothing.
    file.saveFails(!saveSucceeds);
    bool wasAsked = false;
    // A null controller stands for no preview being shown, so there is nothing to ask about.
    const bool result = UnsavedEditsGuard::mayClose(previewShown ? &file.controller : nullptr, [&] {
        wasAsked = true;
        return QMessageBox::StandardButton(answer);
    });
    QCOMPARE(wasAsked, asked);
    QCOMPARE(file.saves(), saves);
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
    ShownFile file(true);
    file.saveFails(!saved);
    if (saveRunning) {
        // This starts a write that blocks on the document's write gate until the gate is opened.
        QVERIFY(file.shown.startHeldSave());
        // The write under way is let go once the close waits for it.
        std::thread([gate = file.shown.writeGate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            gate->open();
        }).detach();
    }
    // While a save is running, canSave reports false even though the edits are not yet on disk.
    QCOMPARE(file.controller.canSave(), !saveRunning);
    bool asked = false;
    const bool result = UnsavedEditsGuard::mayClose(&file.controller, [&] {
        asked = true;
        return QMessageBox::Save;
    });
    QVERIFY(asked);
    // The running write is waited for; refused, it is tried once more.
    QCOMPARE(file.saves(), saveRunning && !saved ? 2 : 1);
    QCOMPARE(result, closes);
    // A close that goes ahead leaves a clean controller; a refused save leaves it dirty.
    QCOMPARE(file.controller.isDirty(), !closes);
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

    // Each row gives: interaction, unsaved, answer, save succeeds, asked, saves, cancelled.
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
    // Without interaction the answer column is never read; the guard saves on its own and cancels
    // only if the write fails.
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

    ShownFile file(unsaved);
    file.saveFails(!saveSucceeds);
    bool wasAsked = false;
    FakeLogoutRequest request(interaction);
    // answerLogout returns nothing, so its outcome shows only in the request's counters and the
    // document's writes.
    UnsavedEditsGuard::answerLogout(request, &file.controller, [&] {
        wasAsked = true;
        return QMessageBox::StandardButton(answer);
    });
    QCOMPARE(wasAsked, asked);
    QCOMPARE(file.saves(), saves);
    QCOMPARE(request.cancels, cancelled ? 1 : 0);
    // Interaction that was granted is handed back, so the other applications get their turn.
    QCOMPARE(request.releases, interaction ? 1 : 0);
}

QTEST_MAIN(TestUnsavedEditsGuard)
#include "tst_unsavededitsguard.moc"
