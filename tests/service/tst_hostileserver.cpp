#include "servicefixture.h"


#include <clientlimits.h>
#include <downloadservice.h>
#include <installtracker.h>
#include <repository.h>

#include <exampleserver/server.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Quorlet::Internal;
using namespace ServiceTest;

namespace {

constexpr int TIMEOUT = 60000;
const QString REPOSITORY = QStringLiteral("Demo");
const qint64 MIB = 1024 * 1024;

} // namespace

// Whatever one project of a group sends, the service reads a bounded amount of it, says why it
// stopped, and installs the other examples of the group.
class tst_HostileServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void badProjectLeavesTheOthersInstalled_data();
    void badProjectLeavesTheOthersInstalled();

private:
    std::unique_ptr<ServiceFixture> m_world;
    DownloadService *m_service = nullptr; // of m_world
};

void tst_HostileServer::init()
{
    m_world = std::make_unique<ServiceFixture>(REPOSITORY);
    QVERIFY(m_world->isValid());
    ClientLimits::setForTesting(ClientLimits::ArchiveStallMs, 200);
    ClientLimits::setForTesting(ClientLimits::ArchiveRateWindowMs, 1000);
}

void tst_HostileServer::cleanup()
{
    m_service = nullptr;
    m_world.reset();
    ClientLimits::setForTesting(ClientLimits::ArchiveStallMs, 0);
    ClientLimits::setForTesting(ClientLimits::ArchiveRateWindowMs, 0);
}

void tst_HostileServer::badProjectLeavesTheOthersInstalled_data()
{
    QTest::addColumn<int>("kind");          // of the fault; -1: none
    QTest::addColumn<QByteArray>("avatar"); // the bad project's avatar file; empty: a sound one
    QTest::addColumn<QString>("path");      // BAD: the bad project's id
    QTest::addColumn<qint64>("size");       // for Sized
    QTest::addColumn<QString>("status");    // a status that names the cause
    QTest::addColumn<bool>("badInstalls");  // the bad project installs all the same
    QTest::addColumn<qint64>("maxSent");    // of the fault's path

    // What the server counts includes what waits in the connection's buffers, and what the
    // network library's thread takes in before the reply is aborted: on a loaded machine tens of
    // megabytes at loopback speed. Read to its end, the avatar would be 1 GiB; the bodies
    // without end would never let the service become idle.
    const qint64 sentAtMost = 128 * MIB;
    QTest::newRow("an avatar of 1 GiB")
        << int(ExampleServer::Fault::Sized) << QByteArray() << "^/uploads/.*/BAD/" << 1024 * MIB
        << "The avatar of example Bad is larger than 4 MiB" << true << sentAtMost;
    QTest::newRow("an avatar without end")
        << int(ExampleServer::Fault::Endless) << QByteArray() << "^/uploads/.*/BAD/" << qint64(0)
        << "The avatar of example Bad is larger than 4 MiB" << true << sentAtMost;
    QTest::newRow("an archive without end")
        << int(ExampleServer::Fault::Endless) << QByteArray() << "^/api/v4/projects/BAD/repository/archive"
        << qint64(0) << "Downloaded file is not an archive" << false << sentAtMost;
    QTest::newRow("an archive that trickles")
        << int(ExampleServer::Fault::Trickle) << QByteArray() << "^/api/v4/projects/BAD/repository/archive"
        << qint64(0) << "The archive of example Bad arrived at less than 4 KiB/s" << false << MIB;
    // A few KiB whose header declares 400 million pixels: refused before it is decoded.
    QTest::newRow("an avatar declaring 20000 x 20000 pixels")
        << -1 << TestFiles::solidPngBytes({20000, 20000}, 1) << "^/uploads/.*/BAD/" << qint64(0)
        << "The avatar of example Bad is not used: its image of 20000 × 20000 pixels" << true << MIB;
}

void tst_HostileServer::badProjectLeavesTheOthersInstalled()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, avatar);
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(QString, status);
    QFETCH(bool, badInstalls);
    QFETCH(qint64, maxSent);

    for (const QString &name : {QStringLiteral("bad"), QStringLiteral("good1"), QStringLiteral("good2")}) {
        Project project;
        project.path = name;
        project.name = name.at(0).toUpper() + name.mid(1);
        project.files = {{"CMakeLists.txt", "project(" + name.toUtf8() + ")\n"}};
        project.withAvatar = true;
        QVERIFY(m_world->serve(project));
    }
    if (!avatar.isEmpty())
        QVERIFY(writeFile(m_world->servedPath() + "/bad/avatar.png", avatar));
    ExampleServer::Server *server = m_world->startServer();
    QVERIFY(server);
    const QString faultPath = QString(path).replace("BAD", QString::number(server->projectId("bad")));
    if (kind >= 0) {
        ExampleServer::Fault fault{faultPath, ExampleServer::Fault::Kind(kind)};
        fault.sizeBytes = size;
        if (fault.kind == ExampleServer::Fault::Trickle) {
            fault.chunkBytes = 1;
            fault.delayMs = 100;
        }
        server->addFault(fault);
    }

    m_service = m_world->start(3);
    QVERIFY(m_service);
    QSignalSpy statuses(m_service, &DownloadService::statusChanged);
    QStringList tracked;
    connect(m_service->tracker(), &InstallTracker::statusChanged, this,
            [&](const QString &repository) { tracked << m_service->tracker()->status(repository); });

    m_service->save(REPOSITORY, {"bad", "good1", "good2"});
    QVERIFY(waitUntilIdle(*m_service, TIMEOUT));

    for (const char *good : {"good1", "good2"}) {
        const QString folder = repositoryDir(REPOSITORY) + '/' + good;
        QVERIFY2(readManifest(folder).valid, good);
        QVERIFY(QFileInfo::exists(folder + "/example-icon.png"));
    }
    QCOMPARE(readManifest(repositoryDir(REPOSITORY) + "/bad").valid, badInstalls);
    const QStringList said = texts(statuses) + tracked;
    QVERIFY2(std::any_of(said.cbegin(), said.cend(),
                         [&](const QString &text) { return text.startsWith(status); }),
             qPrintable(said.join('\n')));
    QVERIFY2(server->bytesSent(faultPath) <= maxSent,
             qPrintable(QString::number(server->bytesSent(faultPath))));
    QCOMPARE(temporaryArchives(), QStringList());
}

QTEST_MAIN(tst_HostileServer)

#include "tst_hostileserver.moc"
