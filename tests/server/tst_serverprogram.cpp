#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace ServerTest;

class tst_ServerProgram : public QObject
{
    Q_OBJECT

private slots:
    void servesUntilSignal_data();
    void servesUntilSignal();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
};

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
    writeFile(root.path(), "hello/main.cpp", "int main() {}\n");

    QProcess server;
    server.start(EXAMPLE_SERVER_PATH, {"--root", root.path(), "--group", "qt/examples"});
    QVERIFY(server.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 60000);
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QRegularExpressionMatch match =
        QRegularExpression(R"(^Serving (http://127\.0\.0\.1:(\d+)/qt/examples) \(base (http://127\.0\.0\.1:\2)\)$)")
            .match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));

    const Reply reply = get(QUrl(match.captured(3) + "/api/v4/groups?search=%22qt%2Fexamples%22"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().array().first().toObject().value("full_path").toString(), QString("qt/examples"));

    QCOMPARE(::kill(pid_t(server.processId()), signalNumber), 0);
    QVERIFY(server.waitForFinished(60000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    QCOMPARE(server.readAllStandardOutput(), QByteArray());
}

void tst_ServerProgram::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no group") << QStringList{"--root", "ROOT"};
    QTest::newRow("no root") << QStringList{"--group", "examples"};
    QTest::newRow("missing root") << QStringList{"--root", "ROOT/missing", "--group", "examples"};
    QTest::newRow("bad port") << QStringList{"--root", "ROOT", "--group", "examples", "--port", "70000"};
}

void tst_ServerProgram::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir root;
    arguments.replaceInStrings("ROOT", root.path());
    QByteArray output;
    const int exitCode = runProcess(EXAMPLE_SERVER_PATH, arguments, &output);
    QVERIFY2(exitCode > 0, output);
    QVERIFY2(output.contains("Usage: example-server"), output);
}

QTEST_GUILESS_MAIN(tst_ServerProgram)

#include "tst_serverprogram.moc"
