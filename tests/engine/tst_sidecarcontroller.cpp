// The process half of the engine link, driven against the stand-in engine over real processes.
#include "ControllerFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Writes `content` to a new file in `dir` and returns its path, even when the file could not be
// opened. The tests use it for small shell scripts that stand in for a login shell or an engine
// binary.
QString writeExecutable(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    file.close();
    // setPermissions replaces the whole mode, so the file ends up readable, writable and
    // executable by its owner and by nobody else. The execute bit is what lets the controller
    // launch it as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns an empty object when the file cannot be opened or does not hold a JSON object. A missing
// dump then fails the test's value comparisons instead of crashing it.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The pid the stand-in printed as "PID=<pid>" on its standard output.
qint64 loggedPid()
{
    const QStringList lines = TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stdout] PID="));
    // Uses the last matching line, so after a restart it is the newest engine's pid. section('=',
    // 1) keeps what follows the first '=', so "[sidecar stdout] PID=4711" gives 4711. With no such
    // line yet the result is 0, which is what lets `loggedPid() > 0` serve as a wait condition.
    return lines.isEmpty() ? 0 : lines.last().section('=', 1).toLongLong();
}

// Gone and waited for, not even a zombie: whoever reaped it has been told of its exit.
bool isReaped(qint64 pid)
{
    // A zombie still has its /proc entry, so the directory only disappears once the parent has
    // collected the exit status. This needs a system that provides /proc.
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// Each test builds its own ControllerFixture and drives the controller against real child
// processes. Waits go through the KAVRI_TRY_* macros, and the fixture's manual timers stand in for
// real time wherever a delay matters.
class TestSidecarController : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before and cleanup after every test function and every data row, so log
    // capture brackets exactly one test at a time.
    void init() { TestSupport::captureLog(); }
    void cleanup() { TestSupport::releaseLog(); }

    void start_passesThroughStartingToConnected()
    {
        ControllerFixture f;
        QCOMPARE(f.controller.state(), SidecarState::stopped());
        QVERIFY(f.startAndConnect());
        // Exactly two recorded states means start emits starting and then connected, with no
        // repeated or intermediate state.
        QCOMPARE(f.states.size(), 2);
        QCOMPARE(f.states.at(0), SidecarState::starting());
        QVERIFY(f.states.at(1).isConnected());
        QVERIFY(f.states.at(1).port() > 0);
        QVERIFY(f.controller.hasProcess());
        QVERIFY(f.controller.hasWebSocket());
    }

    void start_whileStartingOrConnected_changesNothing()
    {
        ControllerFixture f;
        const QString go = f.dir.filePath(QStringLiteral("go"));
        // The engine prints its pid and then blocks in waitForFile until `go` exists. That holds
        // the controller in starting for as long as the test needs to call start again.
        f.useScript({{"startup", QJsonArray{action("stdout", "PID=${pid}"), action("waitForFile", go),
                                            action("port", true)}}});
        f.controller.start();
        QCOMPARE(f.controller.state(), SidecarState::starting());
        // The PID line proves the first engine process is running before the second start call.
        // Its pid is kept to show later that this same process survives.
        KAVRI_TRY_VERIFY(loggedPid() > 0);
        const qint64 pid = loggedPid();
        // A second start while starting must not spawn anything.
        f.controller.start();
        StandinScript::goAhead(go);
        KAVRI_TRY_VERIFY(f.controller.state().isConnected());
        const SidecarState connected = f.controller.state();
        // A third start, made while connected, must leave the state untouched, port included.
        f.controller.start();
        QCOMPARE(f.controller.state(), connected);
        QCOMPARE(f.states.size(), 2);
        // A single PID line in the log shows that no second engine was ever launched.
        QCOMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stdout] PID=")).size(), 1);
        QVERIFY(StandinScript::isAlive(pid));
    }

    void stop_whileStopped_notifiesNobody_data()
    {
        QTest::addColumn<bool>("ranBefore");
        QTest::newRow("never started") << false;
        QTest::newRow("stopped after a session was configured") << true;
    }

    void stop_whileStopped_notifiesNobody()
    {
        QFETCH(bool, ranBefore);
        ControllerFixture f;
        if (ranBefore) {
            // This row connects once and gets one session configured, so the controller has
            // sessions and a process to clear. The stop at the end of the block clears them, and
            // the spies are attached only after it.
            f.useScript({}, true);
            QVERIFY(f.startAndConnect());
            ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
            f.controller.sendUserMessage(*session, QStringLiteral("hi"), QStringLiteral("m"));
            // The configured set is checked with a wait, because it only grows after
            // sendUserMessage has returned.
            KAVRI_TRY_COMPARE(f.controller.configuredSessions().size(), 1);
            f.controller.stop();
        }
        QSignalSpy state(&f.controller, &SidecarController::stateChanged);
        QSignalSpy process(&f.controller, &SidecarController::processChanged);
        QSignalSpy webSocket(&f.controller, &SidecarController::webSocketChanged);
        QSignalSpy configured(&f.controller, &SidecarController::configuredSessionsChanged);
        QSignalSpy turnStarts(&f.controller, &SidecarController::turnStartByKeyChanged);
        QSignalSpy skills(&f.controller, &SidecarController::pendingSkillRequestsChanged);
        // A second stop, made while already stopped, must emit none of the six signals,
        // configuredSessionsChanged included, even though the first stop emptied that set.
        f.controller.stop();
        for (const QSignalSpy* spy : {&state, &process, &webSocket, &configured, &turnStarts, &skills})
            QCOMPARE(spy->count(), 0);
        QCOMPARE(f.controller.state(), SidecarState::stopped());
    }

    void stop_whileConnected_terminatesTheEngineWithoutWaiting()
    {
        ControllerFixture f;
        const QString go = f.dir.filePath(QStringLiteral("go"));
        // On SIGTERM the engine blocks until `go` exists, so it outlives the stop call by as long
        // as the test wants.
        f.useScript({{"startup", QJsonArray{action("stdout", "PID=${pid}"), action("port", true)}},
                     {"onSigterm", QJsonArray{action("waitForFile", go), action("exit", 0)}}});
        QVERIFY(f.startAndConnect());
        const qint64 pid = loggedPid();
        f.controller.stop();
        // stop returns in stopped and drops its process and socket handles at once, while the
        // engine is still running.
        QCOMPARE(f.controller.state(), SidecarState::stopped());
        QVERIFY(!f.controller.hasProcess());
        QVERIFY(!f.controller.hasWebSocket());
        QVERIFY(StandinScript::isAlive(pid)); // asked to end, not waited for
        StandinScript::goAhead(go);
        KAVRI_TRY_VERIFY(!StandinScript::isAlive(pid));
        // The engine's later exit adds no state after stopped, so a stopped controller is never
        // moved to failed by the process it let go.
        QCOMPARE(f.states.last(), SidecarState::stopped());
    }

    // An engine that ignores SIGTERM is killed once the grace after it runs out; stop itself returns at
    // once, and a restart goes on with the new engine meanwhile.
    void stop_ofAnEngineThatIgnoresSigterm_killsItLater_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stop") << false;
        QTest::newRow("restart") << true;
    }

    void stop_ofAnEngineThatIgnoresSigterm_killsItLater()
    {
        QFETCH(bool, restart);
        ControllerFixture f;
        // 200 ms is the grace between SIGTERM and the kill.
        f.controller.setKillAfterMs(200); // past stop's return, well before the test's patience ends
        f.useScript({{"ignoreSigterm", true},
                     {"startup", QJsonArray{action("stdout", "PID=${pid}"), action("port", true)}}});
        QVERIFY(f.startAndConnect());
        const qint64 pid = loggedPid();
        QVERIFY(pid > 0);
        f.controller.stop();
        QCOMPARE(f.controller.state(), SidecarState::stopped());
        QVERIFY(StandinScript::isAlive(pid)); // asked to end, not waited for
        if (restart) {
            // The restart row launches a fresh engine with the default script while the old one is
            // still alive and waiting for its kill.
            f.useScript({});
            QVERIFY(f.startAndConnect());
        }
        // It ignores SIGTERM: only the kill can end it.
        KAVRI_TRY_VERIFY_WITH_TIMEOUT(!StandinScript::isAlive(pid), 30000);
        if (restart)
            QVERIFY(f.controller.state().isConnected());
    }

    void restart_whileConnected_ignoresLateLinesOfTheOldEngine()
    {
        ControllerFixture f;
        const QString oldGo = f.dir.filePath(QStringLiteral("old-go"));
        const QString newGo = f.dir.filePath(QStringLiteral("new-go"));
        // The old engine answers SIGTERM with a port line and a stderr line, then lingers.
        f.useScript(
            {{"startup", QJsonArray{action("stdout", "PID=${pid}"), action("port", true)}},
             {"onSigterm", QJsonArray{action("stdout", "SIDECAR_PORT=1"), action("stderr", "old engine"),
                                      action("waitForFile", oldGo), action("exit", 0)}}});
        QVERIFY(f.startAndConnect());
        const qint64 oldPid = loggedPid();
        QVERIFY(oldPid > 0);
        // Kept so the test can later prove that the new engine's port is not the old one's.
        const int oldPort = f.controller.state().port();
        // The new engine reports only when told, so the old lines arrive while it starts.
        f.useScript({{"startup", QJsonArray{action("waitForFile", newGo), action("port", true)}}});
        // stop followed at once by start: the old process sends its SIGTERM lines while the new
        // process is still in startup.
        f.controller.stop();
        f.controller.start();
        // Once the old engine's stderr line is logged, the controller has certainly read the old
        // process's output while the new one starts.
        KAVRI_TRY_VERIFY(
            !TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stderr] old engine")).isEmpty());
        QVERIFY(!TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stdout] SIDECAR_PORT=1"))
                     .isEmpty());
        // The old process's SIDECAR_PORT=1 line was read and logged, yet the controller is still
        // starting. A port line from a replaced process is never taken as the new port.
        QCOMPARE(f.controller.state(), SidecarState::starting());
        // The old engine's exit, while the new one starts, is not reported.
        StandinScript::goAhead(oldGo);
        // isReaped proves the old process has exited and been collected. sendPostedEvents then
        // delivers any queued finish notification, so the state check after it is meaningful.
        KAVRI_TRY_VERIFY(isReaped(oldPid));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.controller.state(), SidecarState::starting());
        StandinScript::goAhead(newGo);
        KAVRI_TRY_VERIFY_WITH_TIMEOUT(f.controller.state().isConnected(), 10000);
        // The new connection uses the new engine's own port, neither the 1 the old engine printed
        // nor the old connection's port.
        QVERIFY(f.controller.state().port() != 1);
        QVERIFY(f.controller.state().port() != oldPort);
        // The old engine's stderr line was not kept for the new launch, so a later failure message
        // quotes only the new process.
        QVERIFY(f.controller.recentStderrLines().isEmpty());
        QCoreApplication::sendPostedEvents();
        QVERIFY(f.controller.state().isConnected());
    }

    // The rows pin the parser's rules. The prefix must start the line, is case-sensitive and takes
    // no blanks. An optional '+' is allowed, and the value must be 1 to 65535 in 0-9 digits with
    // nothing after it. A value too large for any integer type, as in the "huge" row, is refused
    // rather than wrapped.
    void portFromLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << "SIDECAR_PORT=5173" << 5173;
        QTest::newRow("plus sign") << "SIDECAR_PORT=+80" << 80;
        QTest::newRow("highest") << "SIDECAR_PORT=65535" << 65535;
        QTest::newRow("empty") << "SIDECAR_PORT=" << -1;
        QTest::newRow("blank before") << "SIDECAR_PORT= 5" << -1;
        QTest::newRow("blank after") << "SIDECAR_PORT=5 " << -1;
        QTest::newRow("zero") << "SIDECAR_PORT=0" << -1;
        QTest::newRow("negative") << "SIDECAR_PORT=-1" << -1;
        QTest::newRow("too high") << "SIDECAR_PORT=65536" << -1;
        QTest::newRow("huge") << "SIDECAR_PORT=99999999999999999999999" << -1;
        QTest::newRow("sign only") << "SIDECAR_PORT=-" << -1;
        QTest::newRow("trailing text") << "SIDECAR_PORT=80x" << -1;
        QTest::newRow("other digits") << QStringLiteral("SIDECAR_PORT=\u0668\u0660") << -1;
        QTest::newRow("lower case") << "sidecar_port=80" << -1;
        QTest::newRow("later in line") << "x SIDECAR_PORT=80" << -1;
    }

    void portFromLine()
    {
        QFETCH(QString, line);
        QFETCH(int, port);
        // value_or(-1) turns a refused line's empty optional into -1, which the rejection rows
        // expect.
        QCOMPARE(SidecarController::portFromLine(line).value_or(-1), port);
    }

    void portLine_thatIsNoPort_endsInTheTimeout_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << "SIDECAR_PORT=";
        QTest::newRow("blank and number") << "SIDECAR_PORT= 5";
        QTest::newRow("zero") << "SIDECAR_PORT=0";
        QTest::newRow("out of range") << "SIDECAR_PORT=70000";
    }

    // A line that carries the prefix but no valid port is logged and otherwise ignored. The launch
    // stays in starting until the startup time-out fails it.
    void portLine_thatIsNoPort_endsInTheTimeout()
    {
        QFETCH(QString, line);
        ControllerFixture f;
        // With the fixture's manual timers in place, the time-out fires only when the test
        // advances them.
        f.controller.setTimers(&f.timers);
        f.useScript({{"startup", QJsonArray{action("stdout", line)}}});
        f.controller.start();
        // The log holds this line and no other stdout line, so the controller has read it before
        // time is advanced.
        KAVRI_TRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stdout] ")),
                          QStringList{QStringLiteral("[sidecar stdout] ") + line});
        QCOMPARE(f.controller.state(), SidecarState::starting());
        f.timers.advance(ControllerFixture::startupTimeoutMs);
        QCOMPARE(f.controller.state(),
                 SidecarState::failed(QStringLiteral("sidecar did not report a port within 10 seconds")));
        // Two states, starting and then failed, and the time-out also ends the process.
        QCOMPARE(f.states.size(), 2);
        QVERIFY(!f.controller.hasProcess());
    }

    void portLine_twice_keepsTheFirst()
    {
        ControllerFixture f;
        // The port action reports the real port first. The second SIDECAR_PORT line, with port 1,
        // arrives once the controller is already connected.
        f.useScript({{"startup", QJsonArray{action("port", true), action("stdout", "SIDECAR_PORT=1")}}});
        QVERIFY(f.startAndConnect());
        // Both port lines reach the log, yet the port stays the first one and no third state is
        // emitted.
        KAVRI_TRY_COMPARE(
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stdout] SIDECAR_PORT=")).size(), 2);
        QVERIFY(f.controller.state().port() != 1);
        QCOMPARE(f.states.size(), 2);
    }

    void portLine_afterTheTimeout_isIgnored()
    {
        // The engine reports its port only when the time-out's SIGTERM reaches it, so the line
        // always comes after the time-out.
        ControllerFixture f;
        f.controller.setTimers(&f.timers);
        f.useScript({{"startup", QJsonArray{action("stdout", "PID=${pid}")}},
                     {"onSigterm", QJsonArray{action("port", true), action("exit", 0)}}});
        f.controller.start();
        KAVRI_TRY_VERIFY(loggedPid() > 0);
        const qint64 pid = loggedPid();
        // Advancing the manual timers by the full time-out fires it, which fails the launch and
        // sends SIGTERM. The script then reports the port.
        f.timers.advance(ControllerFixture::startupTimeoutMs);
        const SidecarState timedOut =
            SidecarState::failed(QStringLiteral("sidecar did not report a port within 10 seconds"));
        QCOMPARE(f.controller.state(), timedOut);
        // The line is handled as it is logged.
        KAVRI_TRY_VERIFY(
            !TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar stdout] SIDECAR_PORT="))
                 .isEmpty());
        QCOMPARE(f.controller.state(), timedOut);
        // No socket is opened to the late port.
        QVERIFY(!f.controller.hasWebSocket());
        // Nor does its exit reach the failed state.
        KAVRI_TRY_VERIFY(isReaped(pid));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.controller.state(), timedOut);
        // Only starting and the time-out's failure were recorded.
        QCOMPARE(f.states.size(), 2);
    }

    // The time-out runs out after its whole delay, not before, and quotes what the engine said.
    void timeout_quotesTheLastStderrLines()
    {
        ControllerFixture f;
        f.controller.setTimers(&f.timers);
        f.useScript(
            {{"startup", QJsonArray{action("stderr", "loading"), action("stderr", "still loading")}}});
        f.controller.start();
        // Wait until both stderr lines are held, so the time-out has something to quote.
        KAVRI_TRY_COMPARE(f.controller.recentStderrLines().size(), 2);
        // One millisecond short of the time-out leaves the launch in starting.
        f.timers.advance(ControllerFixture::startupTimeoutMs - 1);
        QCOMPARE(f.controller.state(), SidecarState::starting());
        // The last millisecond fires it. The message is the base text followed by " Last stderr: "
        // and the quoted lines joined with " | ".
        f.timers.advance(1);
        QCOMPARE(f.controller.state().message(),
                 QStringLiteral(
                     "sidecar did not report a port within 10 seconds Last stderr: loading | still loading"));
    }

    void exit_beforePort_quotesTrimmedNonBlankStderr()
    {
        ControllerFixture f;
        // The empty line is dropped and "  b  " is trimmed, so only "a" and "b" are quoted.
        f.useScript({{"startup", QJsonArray{action("stderr", "a"), action("stderr", ""),
                                            action("stderr", "  b  "), action("exit", 3)}}});
        f.controller.start();
        KAVRI_TRY_VERIFY(f.controller.state().isFailed());
        QCOMPARE(f.controller.state().message(),
                 QStringLiteral("sidecar exited before reporting port with exit code 3 Last stderr: a | b"));
        QVERIFY(!f.controller.hasProcess());
        // The early exit fails the launch directly from starting, with nothing in between.
        QCOMPARE(f.states.size(), 2);
    }

    void exit_keepsEightLinesAndQuotesFour()
    {
        ControllerFixture f;
        QJsonArray startup;
        for (int i = 1; i <= 10; ++i)
            startup.append(action("stderr", QString::number(i)));
        // Lines "1" to "10" are followed by one 800-character line, eleven lines in all.
        startup.append(action("stderr", QString(800, 'x')));
        startup.append(action("exit", 1));
        f.useScript({{"startup", startup}});
        f.controller.start();
        KAVRI_TRY_VERIFY(f.controller.state().isFailed());
        // Only the last eight lines are kept, so "1" to "3" are gone, and the long line is kept
        // whole.
        QCOMPARE(f.controller.recentStderrLines(),
                 (QStringList{"4", "5", "6", "7", "8", "9", "10", QString(800, 'x')}));
        // The message quotes the last four kept lines. "8 | 9 | 10 | " is 13 characters and with
        // the 800 x's makes 813. The quote is cut to its first 700 characters: the 13 plus 687
        // x's.
        const QString quote = QStringLiteral("8 | 9 | 10 | ") + QString(800, 'x');
        QCOMPARE(f.controller.state().message(),
                 QStringLiteral("sidecar exited before reporting port with exit code 1 Last stderr: ") +
                     quote.left(700));
    }

    void exit_whileConnected_data()
    {
        QTest::addColumn<QJsonObject>("ending");
        QTest::addColumn<QString>("message");
        // A normal exit is reported by its code and a death by signal by the signal's number, with
        // SIGKILL (9) and SIGTERM (15) alike.
        QTest::newRow("exit code") << action("exit", 0) << "sidecar exited with exit code 0";
        QTest::newRow("signal") << action("signal", 9) << "sidecar exited after signal 9";
        QTest::newRow("terminated") << action("signal", 15) << "sidecar exited after signal 15";
    }

    void exit_whileConnected()
    {
        QFETCH(QJsonObject, ending);
        QFETCH(QString, message);
        ControllerFixture f;
        // The engine ends when told to, so it is surely connected by then.
        f.useScript({{"on", QJsonObject{{"echo", QJsonArray{ending}}}}});
        QVERIFY(f.startAndConnect());
        f.controller.send(SidecarOutbound::echo(QStringLiteral("end")));
        KAVRI_TRY_VERIFY(f.controller.state().isFailed());
        QCOMPARE(f.controller.state().message(), message);
        QVERIFY(!f.controller.hasProcess());
        QVERIFY(!f.controller.hasWebSocket());
        // An exit while connected also empties the configured sessions, so the next launch
        // configures every session again.
        QVERIFY(f.controller.configuredSessions().isEmpty());
    }

    void start_afterFailed_launchesAnew()
    {
        ControllerFixture f;
        f.useScript({{"startup", QJsonArray{action("exit", 2)}}});
        f.controller.start();
        KAVRI_TRY_VERIFY(f.controller.state().isFailed());
        f.useScript({});
        QVERIFY(f.startAndConnect());
        // starting, failed, starting, connected: the launch after a failure goes through the full
        // sequence again.
        QCOMPARE(f.states.size(), 4);
    }

    void start_withoutAnExecutableEngine_fails_data()
    {
        QTest::addColumn<bool>("createFile");
        QTest::newRow("missing") << false;
        QTest::newRow("not executable") << true;
    }

    void start_withoutAnExecutableEngine_fails()
    {
        QFETCH(bool, createFile);
        ControllerFixture f;
        const QString path = f.dir.filePath(QStringLiteral("kavri-sidecar"));
        if (createFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is created without the execute bit, so it exists but cannot be launched.
            file.write("#!/bin/sh\n");
        }
        f.controller.setEngineExecutable(path);
        f.controller.start();
        // Both states are emitted inside start itself, with no wait, and the launch attempt ends
        // before any process exists.
        QCOMPARE(f.states,
                 (QList<SidecarState>{SidecarState::starting(),
                                      SidecarState::failed(QStringLiteral("sidecar binary not located"))}));
        QVERIFY(!f.controller.hasProcess());
    }

    void start_whenTheLaunchFails_saysWhy()
    {
        ControllerFixture f;
        // The file is executable, so it passes the controller's check for a binary. The exec then
        // fails on the missing interpreter, which makes this a spawn failure rather than "not
        // located".
        f.controller.setEngineExecutable(writeExecutable(f.dir, "kavri-sidecar", "#!/no/such/interpreter\n"));
        f.controller.start();
        KAVRI_TRY_VERIFY(f.controller.state().isFailed());
        QVERIFY2(f.controller.state().message().startsWith(QLatin1String("spawn failed: ")),
                 qPrintable(f.controller.state().message()));
        // 14 is the length of "spawn failed: ", so this requires some reason after the prefix.
        QVERIFY(f.controller.state().message().size() > 14);
        QVERIFY(!f.controller.hasProcess());
    }

    void environment_mergesAppLoginShellKeysAndPort()
    {
        ControllerFixture f;
        qputenv("KAVRI_TEST_FROM_APP", "app");
        qputenv("KAVRI_TEST_OVERRIDDEN", "app");
        // The fake shell answers only when called with -lc and 'env -0', and otherwise exits 1. It
        // prints NUL-separated entries: one with a second '=', one without any '=', a PORT, an
        // override of an app variable and one value for each API key variable.
        f.controller.setLoginShell(writeExecutable(
            f.dir, "fake-shell",
            "#!/bin/sh\n[ \"$1\" = -lc ] && [ \"$2\" = 'env -0' ] || exit 1\n"
            "printf 'FOO=x=y\\0JUNK\\0PORT=9\\0KAVRI_TEST_OVERRIDDEN=shell\\0ANTHROPIC_API_KEY=from-shell\\0"
            "OPENAI_API_KEY=shell-openai\\0'\n"));
        f.keys.setAnthropicAPIKey(QStringLiteral("sk-from-store"));
        // An empty key in the store should leave the shell's value for that variable in place.
        f.keys.setOpenaiAPIKey(QString());
        const QString dump = f.dir.filePath(QStringLiteral("env.json"));
        f.useScript({{"startup", QJsonArray{action("dumpEnv", dump), action("port", true)}}});
        QVERIFY(f.startAndConnect());
        const QJsonObject env = readJson(dump);
        // Only the first '=' separates name and value, so FOO=x=y gives "x=y". The JUNK entry has
        // no '=' and is dropped.
        QCOMPARE(env.value("FOO").toString(), QStringLiteral("x=y"));
        QVERIFY(!env.contains("JUNK"));
        // PORT is always forced to "0", whatever the shell or the app says.
        QCOMPARE(env.value("PORT").toString(), QStringLiteral("0"));
        QCOMPARE(env.value("KAVRI_TEST_FROM_APP").toString(), QStringLiteral("app"));
        // A variable set in both the app and the shell takes the shell's value.
        QCOMPARE(env.value("KAVRI_TEST_OVERRIDDEN").toString(), QStringLiteral("shell"));
        // A key the store holds wins over the shell's value, and the store left empty keeps the
        // shell's, as the next line shows.
        QCOMPARE(env.value("ANTHROPIC_API_KEY").toString(), QStringLiteral("sk-from-store"));
        QCOMPARE(env.value("OPENAI_API_KEY").toString(), QStringLiteral("shell-openai"));
        // Neither the environment nor a key ever reaches the log.
        const QString log = TestSupport::capturedLog().join('\n');
        QVERIFY(!log.contains(QLatin1String("sk-from-store")));
        QVERIFY(!log.contains(QLatin1String("from-shell")));
        QVERIFY(!log.contains(QLatin1String("x=y")));
        // These variables were set in this process for the test and are removed so later tests
        // start without them.
        qunsetenv("KAVRI_TEST_FROM_APP");
        qunsetenv("KAVRI_TEST_OVERRIDDEN");
    }

    // Each launch hands its engine a fresh 32-byte token, which the engine demands on the handshake (the
    // connection would fail otherwise); the token wins over one the login shell exports and is never logged.
    void launchToken_isFreshPerLaunchAndNeverLogged()
    {
        ControllerFixture f;
        f.controller.setLoginShell(
            writeExecutable(f.dir, "fake-shell", "#!/bin/sh\nprintf 'KAVRI_SIDECAR_TOKEN=from-shell\\0'\n"));
        QStringList tokens;
        for (int launch = 0; launch < 2; ++launch) {
            const QString dump = f.dir.filePath(QStringLiteral("env-%1.json").arg(launch));
            f.useScript({{"startup", QJsonArray{action("dumpEnv", dump), action("port", true)}}});
            QVERIFY(f.startAndConnect());
            tokens.append(readJson(dump).value("KAVRI_SIDECAR_TOKEN").toString());
            // Stopping between the two launches makes the second start a real new launch with its
            // own token.
            f.controller.stop();
        }
        // 64 lowercase hex characters encode 32 bytes. A match also shows that the shell's value
        // did not win.
        static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
        for (const QString& token : tokens)
            QVERIFY2(hex64.match(token).hasMatch(), qPrintable(token));
        QVERIFY(tokens.at(0) != tokens.at(1));
        const QString log = TestSupport::capturedLog().join('\n');
        for (const QString& token : tokens)
            QVERIFY(!log.contains(token));
    }

    void environment_withoutALoginShell_isTheAppsPlusKeysAndPort_data()
    {
        QTest::addColumn<QByteArray>("shell");
        // One row per way the shell can fail: a path that cannot be launched, output that is never
        // finished within the 300 ms limit, and bytes that are not UTF-8. In every row none of the
        // shell's output may reach the engine.
        QTest::newRow("cannot be launched") << QByteArray();
        QTest::newRow("never ends") << QByteArray("#!/bin/sh\necho FOO=late\nsleep 30\n");
        QTest::newRow("not UTF-8") << QByteArray("#!/bin/sh\nprintf 'FOO=\\377\\n'\n");
    }

    void environment_withoutALoginShell_isTheAppsPlusKeysAndPort()
    {
        QFETCH(QByteArray, shell);
        ControllerFixture f;
        f.controller.setLoginShellTimeoutMs(300);
        f.controller.setLoginShell(shell.isEmpty() ? f.dir.filePath(QStringLiteral("no-such-shell"))
                                                   : writeExecutable(f.dir, "fake-shell", shell));
        qputenv("KAVRI_TEST_FROM_APP", "app");
        // Even a PORT set in the app's own environment is replaced by "0".
        qputenv("PORT", "4242");
        f.keys.setOpenaiAPIKey(QStringLiteral("sk-openai"));
        const QString dump = f.dir.filePath(QStringLiteral("env.json"));
        f.useScript({{"startup", QJsonArray{action("dumpEnv", dump), action("port", true)}}});
        QVERIFY(f.startAndConnect());
        const QJsonObject env = readJson(dump);
        QVERIFY(!env.contains("FOO"));
        QCOMPARE(env.value("KAVRI_TEST_FROM_APP").toString(), QStringLiteral("app"));
        QCOMPARE(env.value("OPENAI_API_KEY").toString(), QStringLiteral("sk-openai"));
        // No source in this test sets this key, so the variable is absent rather than present and
        // empty.
        QVERIFY(!env.contains("ANTHROPIC_API_KEY"));
        QCOMPARE(env.value("PORT").toString(), QStringLiteral("0"));
        qunsetenv("KAVRI_TEST_FROM_APP");
        qunsetenv("PORT");
    }

    void skillsRequests_areAnsweredWithNothingWhenTheLinkGoesDown_data()
    {
        QTest::addColumn<bool>("engineExits");
        QTest::newRow("stop") << false;
        QTest::newRow("engine exits") << true;
    }

    void skillsRequests_areAnsweredWithNothingWhenTheLinkGoesDown()
    {
        QFETCH(bool, engineExits);
        ControllerFixture f;
        const QString go = f.dir.filePath(QStringLiteral("go"));
        QJsonObject on;
        // In the "engine exits" row, list_skills makes the engine wait for `go` and then exit. In
        // the "stop" row no handler exists, so the request is never answered.
        if (engineExits)
            on.insert("list_skills", QJsonArray{action("waitForFile", go), action("exit", 0)});
        f.useScript({{"on", on}}, true);
        QVERIFY(f.startAndConnect());
        int answers = 0;
        // The answer starts as an empty list, not nullopt, so a nullopt at the end can only come
        // from the callback.
        std::optional<QList<SkillSummary>> answer{QList<SkillSummary>{}};
        f.controller.listSkills(QStringLiteral("/w"), &f.controller, [&](const auto& skills) {
            ++answers;
            answer = skills;
        });
        QCOMPARE(f.controller.pendingSkillRequestCount(), 1);
        // Wait until the engine has actually received the request, so the link goes down with the
        // request outstanding.
        KAVRI_TRY_VERIFY(f.recordedTypes().contains(QStringLiteral("list_skills")));
        if (engineExits)
            StandinScript::goAhead(go);
        else
            f.controller.stop();
        // Exactly one answer, even though both the request bookkeeping and the link loss could
        // reach the callback.
        KAVRI_TRY_COMPARE(answers, 1);
        QCOMPARE(answer, std::nullopt);
        QCOMPARE(f.controller.pendingSkillRequestCount(), 0);
    }

    // A profile that takes its time holds neither start() nor the event loop; the engine starts with
    // the shell's environment once the shell is done.
    void start_doesNotWaitForTheLoginShell()
    {
        ControllerFixture f;
        const QString go = f.dir.filePath(QStringLiteral("go"));
        // The shell polls every 0.05 s for `go` and only then prints its environment, so it runs
        // for as long as the test leaves `go` missing.
        f.controller.setLoginShell(
            writeExecutable(f.dir, "slow-shell",
                            "#!/bin/sh\nwhile [ ! -e '" + go.toUtf8() +
                                "' ]; do sleep 0.05; done\nprintf 'FOO=from-shell\\0'\n"));
        const QString dump = f.dir.filePath(QStringLiteral("env.json"));
        f.useScript({{"startup", QJsonArray{action("dumpEnv", dump), action("port", true)}}});

        f.controller.start();
        // start returns at once in starting, and no engine process exists while the shell still
        // runs.
        QCOMPARE(f.controller.state(), SidecarState::starting());
        QVERIFY(!f.controller.hasProcess());
        bool eventLoopRan = false;
        // A zero-delay timer firing proves the event loop is not blocked while the shell runs.
        QTimer::singleShot(0, &f.controller, [&] { eventLoopRan = true; });
        KAVRI_TRY_VERIFY(eventLoopRan);
        QVERIFY(!f.controller.hasProcess());

        // Creating `go` releases the shell. The engine is launched only after this, with the
        // shell's FOO.
        QFile(go).open(QIODevice::WriteOnly);
        KAVRI_TRY_VERIFY_WITH_TIMEOUT(f.controller.state().isConnected(), 20000);
        QCOMPARE(readJson(dump).value("FOO").toString(), QStringLiteral("from-shell"));
    }

    void stop_whileTheLoginShellRuns_killsItAndStartsNothing()
    {
        ControllerFixture f;
        const QString pidFile = f.dir.filePath(QStringLiteral("pid"));
        f.controller.setLoginShell(writeExecutable(
            f.dir, "hanging-shell", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n"));
        // A 60 s limit keeps the shell time-out out of play, so only stop can end the shell.
        f.controller.setLoginShellTimeoutMs(60000);
        f.controller.start();
        KAVRI_TRY_VERIFY(QFile(pidFile).size() > 0);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        f.controller.stop();
        KAVRI_TRY_VERIFY(isReaped(pid));
        // Delivering the shell's queued events must not let its end launch an engine or change the
        // state.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.controller.state(), SidecarState::stopped());
        QVERIFY(!f.controller.hasProcess());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSidecarController)
#include "tst_sidecarcontroller.moc"
