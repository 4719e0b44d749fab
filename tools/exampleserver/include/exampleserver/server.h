#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace ExampleServer {

// A deliberate misbehaviour of the server for requests whose decoded path matches pathPattern.
// Faults apply to every address the server answers, the API's and the avatars'.
struct Fault
{
    enum Kind {
        Status,      // answer with the HTTP status `status` and GitLab's error body (304: no body)
        NotJson,     // 200 with a body that is not JSON
        EmptyBody,   // 200 with zero bytes
        GarbageBody, // 200 with random bytes that are neither JSON nor gzip
        Slow,        // the normal answer, after delayMs milliseconds
        Hang,        // send the headers, never the body; the connection stays open until the server stops
        Drop,        // close the connection without answering
        Trickle,     // the normal answer, sent chunkBytes at a time every delayMs milliseconds
        Endless,     // 200 with a body that never ends (see body and repeated) until the client goes
        Sized,       // 200 with a generated body of sizeBytes bytes (see body and repeated), kept in no file
        EndlessPages, // a page of a project listing that never ends, as nextPage says
        WrongShape,  // 200 with valid JSON of the wrong shape (see body)
        Held         // the normal answer's headers and first chunkBytes (at least 1) of body, the rest once released
    };

    // How a Sized or Endless body tells where it ends.
    enum class Framing {
        Length,  // Content-Length: sizeBytes; an Endless body has none and ends with the connection
        Chunked, // Transfer-Encoding: chunked
        Close    // no length: the server closes the connection after the body
    };

    // For EndlessPages: what page N of the listing holds and which page its x-next-page header and
    // rel="next" link name. The projects are made up (unique ids and paths, no files); x-total,
    // x-total-pages and the "last" link are left out.
    enum class NextPage {
        Following, // N + 1, every page with projects not listed before: the listing never ends
        Same,      // N: the same page again
        Previous,  // N - 1 (0 on page 1)
        Repeated,  // N + 1, but every page holds the projects of page 1
        Largest,   // 2147483647
        Negative   // -1
    };

    QString pathPattern; // QRegularExpression matched against the decoded request path (without query)
    Kind kind = Status;
    int status = 500;    // for Status
    int delayMs = 0;     // for Slow and Trickle; for Endless and Sized: when above 0, chunkBytes every delayMs
    int times = -1;      // -1 always, else number of requests it applies to
    QString queryPattern; // when not empty, also matched against the raw query (after "?")
    int chunkBytes = 65536; // for Trickle and Held, and Endless and Sized with delayMs
    QByteArray retryAfter; // for Status 429 and 503: the Retry-After header; empty: "60" for 429, none for 503
    // For Endless and Sized: the first bytes of the body, and what follows them again and again. When
    // both are empty, JSON addresses get {"id":1, (or [{"id":1, for lists) followed by
    // "padding":"xxx...", members, so that the body reads as the start of valid JSON however much of it
    // arrives; other addresses get zero bytes.
    // For WrongShape: the JSON text sent; empty: an object where a list is expected, else an object
    // without "id" (a group, project or branch without its members).
    QByteArray body;
    QByteArray repeated;
    qint64 sizeBytes = 0;              // for Sized: the body's size
    Framing framing = Framing::Length; // for Sized and Endless
    NextPage nextPage = NextPage::Following; // for EndlessPages
};

namespace Internal { class ServerPrivate; }

// Serves the subfolders of rootDir as the projects of one GitLab group through the REST API v4
// (:id is a numeric id or the URL-encoded full path, :branch URL-encoded):
//   GET /api/v4/groups?search=TERM                            the group search
//   GET /api/v4/groups/:id                                    the group with up to 100 of its projects
//   GET /api/v4/groups/:id/projects?page=N&per_page=M         its projects, page by page
//   GET /api/v4/projects/:id                                  one project
//   GET /api/v4/projects/:id/repository/archive[.tar.gz]      its source archive
//   GET /api/v4/projects/:id/repository/branches/:branch      its one branch, the default branch
//   GET /uploads/-/system/project/avatar/:id/:file            its avatar
class Server : public QObject
{
    Q_OBJECT

public:
    Server(const QString &rootDir, const QString &groupPath, QObject *parent = nullptr);
    ~Server() override;

    bool start(quint16 port = 0); // 127.0.0.1 only; runs on its own thread; false on failure
    void stop();
    bool isRunning() const;

    QUrl baseUrl() const;  // http://127.0.0.1:PORT
    QUrl groupUrl() const; // baseUrl + "/" + groupPath: the repository address users configure

    void addFault(const Fault &fault); // thread-safe
    void clearFaults();
    // The answers that Held faults hold back go on at full speed, and those of the Held faults' requests
    // not yet begun are not held.
    void releaseHeld();

    int requestCount(const QString &pathRegex) const; // requests received whose decoded path matches
    QString lastRequestTarget(const QString &pathRegex) const; // raw target (path?query) of the last match
    // Body bytes (after the headers, chunk framing included) handed to the connections of the matching
    // requests so far, faults' bodies too; what their clients received is at most this.
    qint64 bytesSent(const QString &pathRegex) const;
    // The most matching requests that were being answered at one time: from a request's arrival to the
    // last byte of its answer handed to the connection, or to the connection's end.
    int peakInFlight(const QString &pathRegex) const;
    int inFlight(const QString &pathRegex) const; // the matching requests being answered now
    void clearRequests(); // forgets the requests, their counts and their bytes

    // Listings of more records than this leave out x-total, x-total-pages and the "last" link, as
    // GitLab does above 10,000 (the default).
    void setCountLimit(int limit);

    // What the server reports for the project in the folder rootDir/projectPath; 0 or empty when unknown.
    qint64 groupId() const;
    qint64 projectId(const QString &projectPath) const;
    // The commit of the default branch, as the archive and the branch endpoint tell it: it follows the
    // files' contents, names and modes only.
    QString commitId(const QString &projectPath) const;
    QString archiveTopFolder(const QString &projectPath) const; // <path>-<default branch>-<commit id>

private:
    std::unique_ptr<Internal::ServerPrivate> d;
};

} // namespace ExampleServer
