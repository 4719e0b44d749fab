/*
 * Runs the example-server program as a child process and checks its options, printed lines, exit
 * codes and HTTP replies. Tests that need a live server go through startServer, which waits for
 * the line with the address and returns the base for later requests; a signal then ends the
 * process. Tests of refused arguments and of the help text run the program to its end with
 * runProcess. Standard output is read in order: startServer takes the first line, so a later read
 * sees only what followed it.
 */
#include "testsupport.h"

#include <exampleserver/faultoption.h>

#include <QJsonArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace ServerTest;

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// with the same name without that ending. startServer is kept out of the slots so that it isn't
// run as a test.
class tst_ServerProgram : public QObject
{
    Q_OBJECT

private slots:
    void servesUntilSignal_data();
    void servesUntilSignal();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void helpListsEveryOptionAndFault();
    void injectsFaultsFromTheCommandLine_data();
    void injectsFaultsFromTheCommandLine();

private:
    // Starts example-server on a folder with one project; the base address it prints, empty on failure.
    QString startServer(QProcess &server, const QTemporaryDir &root, const QStringList &extraArguments = {});
};

namespace {
// The back-reference \2 demands the same port in both addresses: if the first says 4000, a base
// with 4001 does not match. Group 3 is the base without the group path, which is what startServer
// returns.
const QRegularExpression SERVING(R"(^Serving (http://127\.0\.0\.1:(\d+)/qt/examples) \(base (http://127\.0\.0\.1:\2)\)$)");
}

QString tst_ServerProgram::startServer(QProcess &server, const QTemporaryDir &root, const QStringList &extraArguments)
{
    writeFile(root.path(), "hello/main.cpp", "int main() {}\n");
    // No --port is among the fixed arguments, so tests learn the port from the printed line only.
    server.start(EXAMPLE_SERVER_PATH, QStringList{"--root", root.path(), "--group", "qt/examples"} + extraArguments);
    if (!server.waitForStarted(30000))
        return {};
    const QDeadlineTimer deadline(60000);
    // A read may bring just part of a line, hence the loop until a whole one is there. A server
    // that exits early ends the wait at once instead of using up the 60 seconds. The lower bound
    // of 1 ms covers a deadline that passes between the check and the call.
    while (!server.canReadLine() && !deadline.hasExpired() && server.state() == QProcess::Running)
        server.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    // With no output the line is empty and fails the pattern, so a timeout and an early exit both
    // give the empty string that callers test for.
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QRegularExpressionMatch match = SERVING.match(line);
    return match.hasMatch() ? match.captured(3) : QString();
}

void tst_ServerProgram::servesUntilSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_ServerProgram::servesUntilSignal()
{
    QFETCH(int, signalNumber);
    QTemporaryDir root;
    QProcess server;
    const QString base = startServer(server, root);
    QVERIFY(!base.isEmpty());

    // Decoded, the search text is "qt/examples" with its quotes: %22 is a quote and %2F a slash.
    const Reply reply = get(QUrl(base + "/api/v4/groups?search=%22qt%2Fexamples%22"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().array().first().toObject().value("full_path").toString(), QString("qt/examples"));

    QCOMPARE(::kill(pid_t(server.processId()), signalNumber), 0);
    QVERIFY(server.waitForFinished(60000));
    // A process killed by an unhandled signal reports CrashExit, so this check and the next show
    // that the program caught the signal and left by itself.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    // startServer already took the serving line; empty output here means that neither the request
    // nor the shutdown printed anything more.
    QCOMPARE(server.readAllStandardOutput(), QByteArray());
}

void tst_ServerProgram::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error"); // the first line

    // ROOT stands for the temporary folder, which doesn't exist yet when the rows are built. The
    // test puts the real path into both the arguments and the expected error.
    const QStringList valid{"--root", "ROOT", "--group", "examples"};
    QTest::newRow("no group") << QStringList{"--root", "ROOT"} << QByteArray("example-server: --group is missing");
    QTest::newRow("no root") << QStringList{"--group", "examples"} << QByteArray("example-server: --root is missing");
    QTest::newRow("missing root") << QStringList{"--root", "ROOT/missing", "--group", "examples"}
                                  << QByteArray("example-server: the folder \"ROOT/missing\" does not exist");
    QTest::newRow("bad port") << valid + QStringList{"--port", "70000"}
                              << QByteArray("example-server: --port 70000: a port from 0 to 65535 is expected");
    QTest::newRow("unknown option") << valid + QStringList{"--colour"}
                                    << QByteArray("example-server: Unknown option 'colour'.");
    QTest::newRow("stray argument") << valid + QStringList{"extra"}
                                    << QByteArray("example-server: unexpected argument \"extra\"");
    QTest::newRow("fault without value") << valid + QStringList{"--fault"}
                                         << QByteArray("example-server: Missing value after '--fault'.");
    QTest::newRow("unknown fault") << valid + QStringList{"--fault", "explode:/x"}
                                   << QByteArray("example-server: --fault explode:/x: unknown fault kind \"explode\"");
    // The first fault is well formed, so the error must name the second one.
    QTest::newRow("bad second fault") << valid + QStringList{"--fault", "hang:/x", "--fault", "sized:/uploads/"}
                                      << QByteArray("example-server: --fault sized:/uploads/: sized faults need size=BYTES");
    QTest::newRow("bad fault key") << valid + QStringList{"--fault", "drop:/x:times=never"}
                                   << QByteArray("example-server: --fault drop:/x:times=never: "
                                                 "times=never: a whole number from 1 to 2147483647 is expected");
}

// One line tells what is wrong, the usage follows, and the exit code is 2.
void tst_ServerProgram::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    QTemporaryDir root;
    // This replaces the text inside longer strings too, so "ROOT/missing" becomes a path below the
    // temporary folder.
    arguments.replaceInStrings("ROOT", root.path());
    error.replace("ROOT", root.path().toUtf8());
    QByteArray output;
    const int exitCode = runProcess(EXAMPLE_SERVER_PATH, arguments, &output);
    QCOMPARE(exitCode, 2);
    // Without trimming, the final newline would add an empty fourth element and break the count of
    // three.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), error);
    QVERIFY2(lines.at(1).startsWith("Usage: example-server --root DIR --group PATH [--port N] [--fault "), output);
    QVERIFY2(lines.at(2).contains("--help"), output);
}

void tst_ServerProgram::helpListsEveryOptionAndFault()
{
    QByteArray output;
    QCOMPARE(runProcess(EXAMPLE_SERVER_PATH, {"--help"}, &output), 0);
    for (const char *option : {"--root <DIR>", "--group <PATH>", "--port <N>", "--fault <SPEC>", "--help"})
        QVERIFY2(output.contains(option), option);
    // The library's fault help must appear word for word, so indenting or rewrapping it in the
    // program's output fails here.
    QVERIFY2(output.contains(ExampleServer::FaultOption::help().toUtf8()), output);
}

void tst_ServerProgram::injectsFaultsFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");

    // The pattern ends with $ right after "groups" while the target goes on with a query, so the
    // row holds only if the pattern is matched against the path alone.
    QTest::newRow("status with retry-after") << QStringList{"status:^/api/v4/groups$:status=429,retry-after=7"}
                                             << QByteArray("/api/v4/groups?search=x") << 429
                                             << QByteArray("retry-after") << QByteArray("7");
    // 1G counts in powers of two: 1024 * 1024 * 1024 = 1073741824 bytes.
    QTest::newRow("gibibyte avatar") << QStringList{"sized:^/uploads/:size=1G"}
                                     << QByteArray("/uploads/-/system/project/avatar/1/a.png") << 200
                                     << QByteArray("content-length") << QByteArray("1073741824");
    QTest::newRow("endless pages") << QStringList{"endless-pages:/projects$"}
                                   << QByteArray("/api/v4/groups/qt%2Fexamples/projects?page=7") << 200
                                   << QByteArray("x-next-page") << QByteArray("8");
    // Both patterns fit the path, but the first fault also wants search=none and the request has
    // search=x. The second must answer, with 200; a 503 would mean that the query condition was
    // ignored.
    QTest::newRow("first matching fault answers")
        << QStringList{"status:^/api/v4/groups$:status=503,query=search=none", "endless:^/api/v4/groups$"}
        << QByteArray("/api/v4/groups?search=x") << 200 << QByteArray("connection") << QByteArray("close");
    QTest::newRow("chunked endless") << QStringList{"endless:/branches/:framing=chunked"}
                                     << QByteArray("/api/v4/projects/qt%2Fexamples%2Fhello/repository/branches/main")
                                     << 200 << QByteArray("transfer-encoding") << QByteArray("chunked");
}

void tst_ServerProgram::injectsFaultsFromTheCommandLine()
{
    QFETCH(QStringList, faults);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);

    QStringList arguments;
    // Each fault gets its own --fault, in row order, which the row about the first matching fault
    // relies on.
    for (const QString &fault : std::as_const(faults))
        arguments << "--fault" << fault;
    QTemporaryDir root;
    QProcess server;
    const QString base = startServer(server, root, arguments);
    QVERIFY(!base.isEmpty());
    for (const QString &fault : std::as_const(faults)) {
        // The notices come after the serving line, one for each fault and in command-line order.
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 60000);
        QCOMPARE(server.readLine().trimmed(), "Injecting fault " + fault.toUtf8());
    }

    RawConnection connection{QUrl(base)};
    connection.send(getRequest(target));
    RawResponse response;
    // Only the headers are read, because the body may be endless or a gibibyte long.
    QVERIFY(connection.readHeaders(response));
    QCOMPARE(response.status, status);
    QCOMPARE(response.headers.value(header), value);

    // The connection is still open here, perhaps in the middle of a reply, and the program must
    // nevertheless stop with exit code 0.
    QCOMPARE(::kill(pid_t(server.processId()), SIGTERM), 0);
    QVERIFY(server.waitForFinished(60000));
    QCOMPARE(server.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ServerProgram)

#include "tst_serverprogram.moc"
