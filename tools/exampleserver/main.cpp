#include <exampleserver/server.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool installQuitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("example-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the subfolders of a folder as the projects of one GitLab group (REST API v4)."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Folder of example projects."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QStringLiteral("Group path, e.g. examples."),
                                         QStringLiteral("PATH"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({rootOption, groupOption, portOption});
    parser.process(app);

    const QString root = parser.value(rootOption);
    QString group = parser.value(groupOption);
    while (group.startsWith('/'))
        group.remove(0, 1);
    while (group.endsWith('/'))
        group.chop(1);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (root.isEmpty() || !QDir(root).exists() || group.isEmpty() || !portOk || port > 65535) {
        std::fprintf(stderr, "Usage: example-server --root DIR --group PATH [--port N]\n");
        return 2;
    }

    if (!installQuitOnSignals()) {
        std::perror("example-server: signal handlers");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    ExampleServer::Server server(QDir(root).absolutePath(), group);
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "example-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Serving %s (base %s)\n", qPrintable(server.groupUrl().toString()), qPrintable(server.baseUrl().toString()));
    std::fflush(stdout);

    const int result = app.exec();
    server.stop();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return result;
}
