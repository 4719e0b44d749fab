/*
 * Command-line front end that serves a folder of projects as one GitLab group until SIGINT or
 * SIGTERM arrives. main checks the options and parses the faults before it opens a socket, so a
 * wrong command line ends with status 2 and a failed start with 1. Signals reach the event loop
 * through a socket pair: the handler writes a byte, a notifier sees it and quits the application,
 * and main then stops the server.
 */
#include <exampleserver/faultoption.h>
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

// Both are -1 until installQuitOnSignals fills them: onSignal writes to [1] and main's notifier
// watches [0]. They are global because a signal handler gets no argument that could carry them.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write() may be called from a signal handler, QCoreApplication::quit() may not, so the
    // handler only leaves a byte for the event loop.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

const char USAGE[] = "Usage: example-server --root DIR --group PATH [--port N] [--fault KIND:PATH_REGEX[:key=value,...]]...\n"
                     "Run example-server --help for the options and the faults it can inject.\n";

int usageError(const QString &message)
{
    std::fprintf(stderr, "example-server: %s\n%s", qPrintable(message), USAGE);
    return 2;
}

// Strips slashes at the two ends only: "/a/b/" becomes "a/b", and "//" becomes empty, which main
// reports as a missing group.
QString trimmedGroup(QString group)
{
    while (group.startsWith('/'))
        group.remove(0, 1);
    while (group.endsWith('/'))
        group.chop(1);
    return group;
}

bool installQuitOnSignals()
{
    // The pair has to exist before the handlers are set, since a signal may arrive right after
    // sigaction().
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
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Folder of example projects."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QStringLiteral("Group path, e.g. examples."),
                                         QStringLiteral("PATH"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("A fault to inject from the start, repeatable (see Faults)."),
                                         QStringLiteral("SPEC"));
    parser.addOptions({rootOption, groupOption, portOption, faultOption});
    // parse() leaves errors and help to the lines below; process() would print and exit by itself,
    // without status 2 or the list of faults.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        std::printf("%s\n%s", qPrintable(parser.helpText()), qPrintable(ExampleServer::FaultOption::help()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    const QString root = parser.value(rootOption);
    const QString group = trimmedGroup(parser.value(groupOption));
    bool portOk = false;
    // toUInt() gives 0 for a bad number, which would read as "any free port", so portOk has to be
    // checked too.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (root.isEmpty())
        return usageError(QStringLiteral("--root is missing"));
    if (!QDir(root).exists())
        return usageError(QStringLiteral("the folder \"%1\" does not exist").arg(root));
    if (group.isEmpty())
        return usageError(QStringLiteral("--group is missing"));
    if (!portOk || port > 65535)
        return usageError(QStringLiteral("--port %1: a port from 0 to 65535 is expected").arg(parser.value(portOption)));
    QList<ExampleServer::Fault> faults;
    for (const QString &text : parser.values(faultOption)) {
        const Utils::expected_str<ExampleServer::Fault> fault = ExampleServer::FaultOption::parse(text);
        if (!fault)
            return usageError(QStringLiteral("--fault %1: %2").arg(text, fault.error()));
        faults.append(*fault);
    }

    if (!installQuitOnSignals()) {
        std::perror("example-server: signal handlers");
        return 1;
    }
    // A signal that comes before exec() waits as an unread byte in the socket, so the loop quits
    // soon after it starts.
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    ExampleServer::Server server(QDir(root).absolutePath(), group);
    // Added before start() so that the first request already meets them.
    for (const ExampleServer::Fault &fault : std::as_const(faults))
        server.addFault(fault);
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "example-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Serving %s (base %s)\n", qPrintable(server.groupUrl().toString()), qPrintable(server.baseUrl().toString()));
    for (const QString &text : parser.values(faultOption))
        std::printf("Injecting fault %s\n", qPrintable(text));
    // Output to a pipe is buffered and exec() blocks, so without the flush a process waiting for
    // the address would not see it.
    std::fflush(stdout);

    const int result = app.exec();
    server.stop();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return result;
}
