/*
 * Makes the answers that replace the API's own when a fault is injected. The path alone decides
 * what a fault imitates: an archive, an uploaded image or, for every other address, JSON. Short
 * faults become a whole HttpResponse, Hang gets only a head, and Endless and Sized get a head plus
 * a first and a repeated part from which the stream makes its body. The head, the framing and
 * closesConnection() have to agree, or the client would misjudge where the body ends.
 */
#include "faultanswer.h"

#include <QRandomGenerator>

namespace ExampleServer::Internal {

namespace {

constexpr qsizetype GARBAGE_SIZE = 4096;
constexpr qint64 HANG_DECLARED_LENGTH = 1024 * 1024;
constexpr qsizetype JSON_PADDING_SIZE = 64;

bool isArchive(const QString &path)
{
    return path.contains(QLatin1String("/repository/archive"));
}

bool isUpload(const QString &path)
{
    return path.startsWith(QLatin1String("/uploads/"));
}

bool isJson(const QString &path)
{
    return !isArchive(path) && !isUpload(path);
}

// The group search and the group's project listing answer JSON arrays; the other API addresses objects.
bool answersList(const QString &path)
{
    return path == QLatin1String("/api/v4/groups")
           || (path.startsWith(QLatin1String("/api/v4/groups/")) && path.endsWith(QLatin1String("/projects")));
}

QByteArray contentTypeFor(const QString &path)
{
    if (isArchive(path))
        return "application/octet-stream";
    if (isUpload(path))
        return "image/png";
    return "application/json";
}

QByteArray garbage()
{
    QByteArray bytes(GARBAGE_SIZE, Qt::Uninitialized);
    // Fills 4096 / 4 = 1024 whole 32-bit numbers. GARBAGE_SIZE has to stay a multiple of 4, or the
    // last bytes would remain uninitialized.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    bytes[0] = char(0xff); // neither the gzip magic nor the start of a JSON document or an image
    return bytes;
}

HttpResponse statusResponse(int status, const QByteArray &retryAfter)
{
    HttpResponse response = status == 404 ? HttpResponse::error(404, "Not found") : HttpResponse::error(status);
    // A 429 always carries Retry-After, 60 unless the fault sets another value, while a 503 has it
    // only when the fault gives one.
    if (status == 429) {
        response.setHeader("Retry-After", retryAfter.isEmpty() ? QByteArray("60") : retryAfter);
        response.setHeader("RateLimit-Limit", "600");
        response.setHeader("RateLimit-Remaining", "0");
    }
    if (status == 503 && !retryAfter.isEmpty())
        response.setHeader("Retry-After", retryAfter);
    if (status == 304)
        response.setHeader("ETag", "\"unchanged\"");
    return response;
}

// Breaks what a reader of the address relies on: a list address gets an object, an object address
// gets an object without its id.
QByteArray wrongShape(const QString &path)
{
    return answersList(path) ? QByteArray(R"({"id":1,"name":"wrong shape"})") : QByteArray(R"({"name":"wrong shape"})");
}

// The first part and the repeated part of a made body. JSON reads as the start of a valid document
// however much of it arrives.
std::pair<QByteArray, QByteArray> generatedParts(const Fault &fault, const QString &path)
{
    // A body set in the fault wins over the made one. The repeated part is never empty, so the
    // stream can always go on; a zero byte stands in if only the first part is given.
    if (!fault.body.isEmpty() || !fault.repeated.isEmpty())
        return {fault.body, fault.repeated.isEmpty() ? QByteArray(1, '\0') : fault.repeated};
    if (!isJson(path))
        return {{}, QByteArray(1, '\0')};
    // The empty member measures 13 bytes, so 64 - 13 = 51 letters bring each repeated member to
    // exactly JSON_PADDING_SIZE. The trailing comma lets the next one follow directly.
    const QByteArray member = R"("padding":"",)";
    const QByteArray padding = QByteArray(R"("padding":")")
                               + QByteArray(JSON_PADDING_SIZE - member.size(), 'x') + QByteArray(R"(",)");
    return {answersList(path) ? QByteArray(R"([{"id":1,)") : QByteArray(R"({"id":1,)"), padding};
}

} // namespace

HttpResponse FaultAnswer::response(const Fault &fault, const QString &path)
{
    switch (fault.kind) {
    case Fault::Status:
        return statusResponse(fault.status, fault.retryAfter);
    case Fault::NotJson:
        return HttpResponse::bytes("text/html; charset=utf-8",
                                   "<!DOCTYPE html>\n<html><body><h1>We're sorry, but something went wrong.</h1>"
                                   "</body></html>\n");
    case Fault::EmptyBody:
        return HttpResponse::bytes(contentTypeFor(path), {});
    case Fault::GarbageBody:
        return HttpResponse::bytes(contentTypeFor(path), garbage());
    case Fault::WrongShape:
        return HttpResponse::bytes("application/json", fault.body.isEmpty() ? wrongShape(path) : fault.body);
    // Kinds that have no complete answer of their own end up as a plain 500.
    default:
        break;
    }
    return HttpResponse::error(500);
}

// Declares 1 MiB over an empty body, so a client that trusts the length keeps waiting.
QByteArray FaultAnswer::hangHead(const QString &path, bool keepAlive)
{
    return HttpResponse::bytes(contentTypeFor(path), {})
        .head(keepAlive, Fault::Framing::Length, HANG_DECLARED_LENGTH);
}

bool FaultAnswer::closesConnection(const Fault &fault)
{
    return fault.kind == Fault::Endless || fault.framing == Fault::Framing::Close;
}

ResponseStream FaultAnswer::stream(const Fault &fault, const HttpRequest &request)
{
    const bool endless = fault.kind == Fault::Endless;
    Fault::Framing framing = fault.framing;
    // A body without end has no length to declare, so the end of the connection takes that role.
    if (endless && framing == Fault::Framing::Length)
        framing = Fault::Framing::Close;
    // -1 marks a body without end; a negative size of a Sized fault counts as 0.
    const qint64 size = endless ? -1 : std::max<qint64>(0, fault.sizeBytes);
    const HttpResponse response = HttpResponse::bytes(contentTypeFor(request.path), {});
    const QByteArray head = response.head(request.keepAlive && !closesConnection(fault), framing, size);
    // HEAD is answered with the same head as GET but must not carry a body.
    if (request.method == "HEAD")
        return ResponseStream(head, {});
    const auto [first, repeated] = generatedParts(fault, request.path);
    return ResponseStream::generated(head, first, repeated, size, framing);
}

} // namespace ExampleServer::Internal
