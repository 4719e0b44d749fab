#include <exampleserver/server.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(ExampleServer::Fault)

// Runs quorlet-ide headless while the server leaves downloads hanging or lets them trickle: when
// the wait for the examples times out, the program must quit at once, and cleanly (the plug-in's
// service goes while the application still runs; under the sanitizers nothing is reported).
class tst_IdeQuit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitsWithDownloadsHanging_data();
    void quitsWithDownloadsHanging();
    void cleanup();

private:
    // Made on first use: the rows name its projects' ids, also when they are only listed.
    ExampleServer::Server &server();

    std::unique_ptr<ExampleServer::Server> m_server;
};

namespace {

// Generous for a start under the sanitizers; the bound that matters is the one after the time-out.
const int START_TIMEOUT_MS = 120000;
const int QUIT_BOUND_MS = 2000;

ExampleServer::Fault fault(const QString &pattern, ExampleServer::Fault::Kind kind, int status = 500)
{
    ExampleServer::Fault result;
    result.pathPattern = pattern;
    result.kind = kind;
    result.status = status;
    return result;
}

ExampleServer::Fault trickle(const QString &pattern)
{
    ExampleServer::Fault result = fault(pattern, ExampleServer::Fault::Trickle);
    result.chunkBytes = 512;
    result.delayMs = 50;
    return result;
}

} // namespace

ExampleServer::Server &tst_IdeQuit::server()
{
    if (!m_server) {
        m_server = std::make_unique<ExampleServer::Server>(QStringLiteral(EXAMPLES_DIR),
                                                           "kiv/examples");
    }
    return *m_server;
}

void tst_IdeQuit::initTestCase()
{
    QVERIFY(server().start());
}

void tst_IdeQuit::cleanup()
{
    m_server->clearFaults();
}

void tst_IdeQuit::quitsWithDownloadsHanging_data()
{
    using ExampleServer::Fault;
    QTest::addColumn<QList<Fault>>("faults");

    QTest::newRow("archives hang") << QList<Fault>{fault("/repository/archive", Fault::Hang)};
    QTest::newRow("avatars hang") << QList<Fault>{fault("^/uploads/", Fault::Hang)};
    QTest::newRow("archives and avatars hang")
        << QList<Fault>{fault("/repository/archive", Fault::Hang), fault("^/uploads/", Fault::Hang)};
    QTest::newRow("one archive hangs, the others are refused")
        << QList<Fault>{fault(QString("/projects/%1/repository/archive")
                                  .arg(server().projectId("qml-clock")),
                              Fault::Hang),
                        fault("/repository/archive", Fault::Status, 404)};
    QTest::newRow("listing hangs") << QList<Fault>{fault("^/api/v4/groups/\\d+$", Fault::Hang)};
    // Downloads under way, receiving, while other examples install.
    QTest::newRow("one archive trickles, the others install")
        << QList<Fault>{trickle(QString("/projects/%1/repository/archive")
                                    .arg(server().projectId("qml-clock")))};
    QTest::newRow("archives and avatars trickle")
        << QList<Fault>{trickle("/repository/archive"), trickle("^/uploads/")};
}

void tst_IdeQuit::quitsWithDownloadsHanging()
{
    QFETCH(QList<ExampleServer::Fault>, faults);
    for (const ExampleServer::Fault &fault : std::as_const(faults))
        m_server->addFault(fault);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath("settings/QtProject/quorlet-ide.ini"), QSettings::IniFormat);
    settings.setValue("Quorlet/Repositories",
                      QStringList{"kiv-examples|" + m_server->groupUrl().toString() + "|"});
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString folder = dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        environment.insert(name, folder);
    }
    process.setProcessEnvironment(environment);

    // The time-out runs from the moment the window is up, after the plug-ins have loaded.
    QElapsedTimer sinceTimeout;
    QByteArray errors;
    connect(&process, &QProcess::readyReadStandardError, this, [&] {
        errors += process.readAllStandardError();
        if (!sinceTimeout.isValid() && errors.contains("Timed out after"))
            sinceTimeout.start();
    });
    process.start(QStringLiteral(QUORLET_IDE),
                  {"-settingspath", dir.filePath("settings"), "-platform", "offscreen",
                   "--wait-examples", "6", "--timeout", "1"});
    QVERIFY(process.waitForStarted(START_TIMEOUT_MS));

    QTRY_VERIFY_WITH_TIMEOUT(sinceTimeout.isValid() || process.state() == QProcess::NotRunning,
                             START_TIMEOUT_MS);
    const bool finished = process.waitForFinished(START_TIMEOUT_MS);
    const qint64 quitting = sinceTimeout.isValid() ? sinceTimeout.elapsed() : -1;
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    errors += process.readAllStandardError();

    QVERIFY2(finished, "quorlet-ide did not exit");
    QVERIFY2(errors.contains("Timed out after 1 s"), errors.constData());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        QVERIFY2(!errors.contains(report), errors.constData());
    QVERIFY2(quitting >= 0 && quitting < QUIT_BOUND_MS,
             qPrintable(QString("exited %1 ms after the time-out").arg(quitting)));
    // The server saw the requests that then hung.
    QVERIFY(m_server->requestCount("^/api/v4/groups") > 0);
}

QTEST_GUILESS_MAIN(tst_IdeQuit)

#include "tst_idequit.moc"
