/*
 * Turns the text of a --fault option into a Fault and writes the help for it. Two tables drive
 * both: one lists the fault kinds with the keys each accepts, the other lists the keys. Parsing
 * cuts the text into kind, path pattern and options, starts from the kind's defaults and lets each
 * option overwrite one field. The first problem stops it, and its message travels back as the
 * error value. A new kind needs a table row, and a new key also needs its place in the enum and a
 * case in applyKey().
 */
#include <exampleserver/faultoption.h>

#include <QRegularExpression>

#include <limits>

namespace ExampleServer {

namespace {

// The help texts in the tables below repeat these defaults as plain text, so both have to change
// together.
constexpr int DEFAULT_SLOW_MS = 5000;
constexpr int DEFAULT_TRICKLE_BYTES = 1;
constexpr int DEFAULT_TRICKLE_MS = 2000;
// The column at which descriptions start, counting the two leading spaces.
constexpr int HELP_INDENT = 26;

// The values double as indexes into KEYS, so both must keep the same order: KEYS[SizeKey] has to
// be the row of "size".
enum Key { StatusKey, RetryAfterKey, DelayKey, ChunkKey, SizeKey, FramingKey, TimesKey, QueryKey };

struct KeyInfo
{
    Key key;
    const char *name;
    // States ranges and defaults in words; the ranges enforced are those in applyKey().
    const char *help;
};

// In the order of Key.
const KeyInfo KEYS[] = {
    {StatusKey, "status", "HTTP status from 200 to 599 (default 500)"},
    {RetryAfterKey, "retry-after", "Retry-After header of a 429 or 503 answer (429 default: 60)"},
    {DelayKey, "delay-ms", "milliseconds before the answer (slow) or between chunks"},
    {ChunkKey, "chunk-bytes", "bytes sent at a time, every delay-ms"},
    {SizeKey, "size", "body size in bytes, or with K, M or G for KiB, MiB, GiB"},
    {FramingKey, "framing", "length (endless: none), chunked or close: how the body's end is told"},
    {TimesKey, "times", "only the first N matching requests (default: all)"},
    {QueryKey, "query", "a regular expression the raw query (after \"?\") must match too"},
};

// One row per name accepted on the command line. Several names may share a Fault::Kind and differ
// only in nextPage, as the endless-pages family does.
struct KindInfo
{
    const char *name;
    Fault::Kind kind;
    // Tells the endless-pages names apart; the other rows just carry Following.
    Fault::NextPage nextPage;
    QList<Key> keys; // besides times and query
    const char *help;
    // Shown in the help between single quotes after --fault, so it has to be a text that parse()
    // accepts and contain no single quote itself.
    const char *example;
};

// The order of the rows is the order in kindNames() and in the help. The list is built on the
// first call and lives until the program ends, so pointers to its rows stay valid.
const QList<KindInfo> &kinds()
{
    using Next = Fault::NextPage;
    static const QList<KindInfo> list{
        {"status", Fault::Status, Next::Following, {StatusKey, RetryAfterKey},
         "an HTTP status with GitLab's error body", "status:^/api/v4/groups$:status=429,retry-after=5"},
        {"not-json", Fault::NotJson, Next::Following, {}, "200 with an HTML page instead of JSON",
         "not-json:^/api/v4/groups/"},
        {"empty", Fault::EmptyBody, Next::Following, {}, "200 with an empty body", "empty:/repository/archive"},
        {"garbage", Fault::GarbageBody, Next::Following, {}, "200 with random bytes, neither JSON nor gzip",
         "garbage:^/uploads/"},
        {"wrong-shape", Fault::WrongShape, Next::Following, {},
         "200 with JSON of the wrong shape: an object for a list, else no \"id\"", "wrong-shape:^/api/v4/groups/\\d+$"},
        {"slow", Fault::Slow, Next::Following, {DelayKey}, "the normal answer after delay-ms (default 5000)",
         "slow:^/api/v4/groups$:delay-ms=10000"},
        {"hang", Fault::Hang, Next::Following, {}, "headers promising a body that never comes",
         "hang:/repository/archive"},
        {"drop", Fault::Drop, Next::Following, {}, "close the connection without answering",
         "drop:^/api/v4/groups$:times=2"},
        {"trickle", Fault::Trickle, Next::Following, {ChunkKey, DelayKey},
         "the normal answer, chunk-bytes every delay-ms (default 1 every 2000)",
         "trickle:/repository/archive:chunk-bytes=1,delay-ms=2000"},
        {"endless", Fault::Endless, Next::Following, {FramingKey, ChunkKey, DelayKey},
         "200 with a body without end (JSON addresses: valid JSON's start)", "endless:/projects$:framing=chunked"},
        {"sized", Fault::Sized, Next::Following, {SizeKey, FramingKey, ChunkKey, DelayKey},
         "200 with a made-up body of size bytes (needs size)", "sized:^/uploads/:size=1G"},
        {"endless-pages", Fault::EndlessPages, Next::Following, {},
         "listing pages of new projects each, x-next-page N + 1, forever", "endless-pages:/projects$"},
        {"endless-pages-same", Fault::EndlessPages, Next::Same, {}, "listing page N with x-next-page N",
         "endless-pages-same:/projects$"},
        {"endless-pages-previous", Fault::EndlessPages, Next::Previous, {}, "listing page N with x-next-page N - 1",
         "endless-pages-previous:/projects$"},
        {"endless-pages-repeated", Fault::EndlessPages, Next::Repeated, {},
         "listing pages all with page 1's projects, x-next-page N + 1", "endless-pages-repeated:/projects$"},
        {"endless-pages-largest", Fault::EndlessPages, Next::Largest, {}, "listing pages with x-next-page 2147483647",
         "endless-pages-largest:/projects$"},
        {"endless-pages-negative", Fault::EndlessPages, Next::Negative, {}, "listing pages with x-next-page -1",
         "endless-pages-negative:/projects$"},
    };
    return list;
}

// Compares the whole name, case included, so "endless" doesn't find "endless-pages". Returns null
// for an unknown name.
const KindInfo *findKind(const QString &name)
{
    for (const KindInfo &kind : kinds()) {
        if (name == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

const KeyInfo *findKey(const QString &name)
{
    for (const KeyInfo &key : KEYS) {
        if (name == QLatin1String(key.name))
            return &key;
    }
    return nullptr;
}

// Both limits are included. Text that isn't a number and numbers too big for int fail through ok,
// the rest through the range: status=700 is refused because 700 is above 599.
Utils::expected_str<int> toInt(const KeyInfo &key, const QString &value, int minimum, int maximum)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < minimum || number > maximum)
        return Utils::make_unexpected(QStringLiteral("%1=%2: a whole number from %3 to %4 is expected")
                                          .arg(QLatin1String(key.name), value)
                                          .arg(minimum)
                                          .arg(maximum));
    return number;
}

Utils::expected_str<qint64> toSize(const QString &value)
{
    // At most 18 digits always fit into a qint64, so the conversion below can't overflow; only the
    // unit can push the value too far.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,18})([kKmMgG]?)$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return Utils::make_unexpected(
            QStringLiteral("size=%1: a number of bytes is expected, with K, M or G for KiB, MiB or GiB").arg(value));
    const QString unit = match.captured(2).toUpper();
    // Each unit is a power of 1024, so it becomes a shift: 1G is 1 << 30, which makes 1073741824
    // bytes.
    const int shift = unit == QLatin1String("K") ? 10 : unit == QLatin1String("M") ? 20 : unit == QLatin1String("G") ? 30 : 0;
    const qint64 number = match.captured(1).toLongLong();
    // Compares before shifting, since a shifted value that overflowed could no longer be
    // recognized. For G the limit is 8589934591; one more is too large.
    if (number > (std::numeric_limits<qint64>::max() >> shift))
        return Utils::make_unexpected(QStringLiteral("size=%1: too large").arg(value));
    return number << shift;
}

Utils::expected_str<Fault::Framing> toFraming(const QString &value)
{
    if (value == QLatin1String("length"))
        return Fault::Framing::Length;
    if (value == QLatin1String("chunked"))
        return Fault::Framing::Chunked;
    if (value == QLatin1String("close"))
        return Fault::Framing::Close;
    return Utils::make_unexpected(QStringLiteral("framing=%1: length, chunked or close is expected").arg(value));
}

// Compiles the expression only to check it and returns the text unchanged, because a Fault stores
// its patterns as strings. The argument what names the pattern in the error message.
Utils::expected_str<QString> toPattern(const QString &what, const QString &value)
{
    const QRegularExpression pattern(value);
    if (!pattern.isValid())
        return Utils::make_unexpected(
            QStringLiteral("%1 \"%2\" is not a valid regular expression: %3").arg(what, value, pattern.errorString()));
    return value;
}

// A header value: visible ASCII and spaces, nothing that could end the header line.
Utils::expected_str<QByteArray> toHeaderValue(const KeyInfo &key, const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[\\x20-\\x7e]+$"));
    if (!pattern.match(value).hasMatch())
        return Utils::make_unexpected(
            QStringLiteral("%1=%2: printable ASCII text is expected").arg(QLatin1String(key.name), value));
    return value.toLatin1();
}

// Turns a checked value into the form applyKey() returns: no value means success, a string is the
// error. On an error the field keeps what it had.
template<typename T>
std::optional<QString> assign(T &field, const Utils::expected_str<T> &value)
{
    if (!value)
        return value.error();
    field = *value;
    return std::nullopt;
}

// Stores the value in the one field that belongs to the key. Whether the key suits the fault's
// kind has to be checked before, as applyOptions() does.
std::optional<QString> applyKey(Fault &fault, const KeyInfo &key, const QString &value)
{
    switch (key.key) {
    case StatusKey:
        // Starts at 200 because HTTP's 1xx codes are interim and don't finish a request.
        return assign(fault.status, toInt(key, value, 200, 599));
    case RetryAfterKey:
        return assign(fault.retryAfter, toHeaderValue(key, value));
    case DelayKey:
        return assign(fault.delayMs, toInt(key, value, 0, std::numeric_limits<int>::max()));
    case ChunkKey:
        // At least one byte, as chunks of none would never get through a body.
        return assign(fault.chunkBytes, toInt(key, value, 1, std::numeric_limits<int>::max()));
    case SizeKey:
        return assign(fault.sizeBytes, toSize(value));
    case FramingKey:
        return assign(fault.framing, toFraming(value));
    case TimesKey:
        // Starts at 1, since FaultList::add() ignores a fault with a count of 0.
        return assign(fault.times, toInt(key, value, 1, std::numeric_limits<int>::max()));
    case QueryKey:
        // An empty value is a valid expression and passes; FaultList::take() then treats the fault
        // as having no query condition.
        return assign(fault.queryPattern, toPattern(QStringLiteral("query"), value));
    }
    return std::nullopt;
}

// Has to run before the options are applied, so that they replace the defaults: trickle with only
// chunk-bytes=10 sends 10 bytes but keeps the 2000 ms between chunks.
Fault defaultFault(const KindInfo &kind)
{
    Fault fault;
    fault.kind = kind.kind;
    fault.nextPage = kind.nextPage;
    if (kind.kind == Fault::Slow)
        fault.delayMs = DEFAULT_SLOW_MS;
    if (kind.kind == Fault::Trickle) {
        fault.chunkBytes = DEFAULT_TRICKLE_BYTES;
        fault.delayMs = DEFAULT_TRICKLE_MS;
    }
    return fault;
}

// Pads the name to 24 characters. The longest kind names have 22, which leaves two spaces before
// the text; a name beyond 24 would shift its own line's text to the right. An empty name gives a
// continuation line.
QString helpLine(const char *name, const QString &text)
{
    return QStringLiteral("  ") + QString::fromLatin1(name).leftJustified(HELP_INDENT - 2) + text + '\n';
}

// Control characters of the given text shown as escapes, so that an error stays on its line.
QString oneLine(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        // A line feed, for example, comes out as the four characters \x0a.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

// The path pattern and the key=value options after it: they begin at the first ":key=", and each
// value runs up to the next ",key=".
std::pair<QString, QStringList> splitPathAndOptions(const QString &text)
{
    // The lookahead only peeks at the key, so the split removes nothing but the separator. A colon
    // inside a pattern such as (?:a|b) starts no options, because no key and equals sign follow
    // it.
    static const QRegularExpression optionsStart(QStringLiteral(":(?=[a-z][a-z-]*=)"));
    // Commas within a value survive: times=2,query=a{1,3} gives times=2 and query=a{1,3}, as the
    // second comma isn't followed by a key.
    static const QRegularExpression nextOption(QStringLiteral(",(?=[a-z][a-z-]*=)"));
    const qsizetype optionsAt = text.indexOf(optionsStart);
    if (optionsAt < 0)
        return {text, {}};
    return {text.left(optionsAt), text.mid(optionsAt + 1).split(nextOption)};
}

// Applies the options from left to right and stops at the first error, so the fault may be partly
// changed by then and the caller must drop it. Each option holds an equals sign, because
// splitPathAndOptions() cuts only in front of a key that has one.
std::optional<QString> applyOptions(Fault &fault, const KindInfo &kind, const QStringList &options)
{
    QStringList seen;
    for (const QString &option : options) {
        const qsizetype equals = option.indexOf('=');
        const QString name = option.left(equals);
        const KeyInfo *key = findKey(name);
        if (!key)
            return QStringLiteral("unknown key \"%1\"").arg(name);
        // The two keys that suit every kind are exempted here and therefore missing from the
        // kinds' own lists.
        if (key->key != TimesKey && key->key != QueryKey && !kind.keys.contains(key->key))
            return QStringLiteral("%1 does not apply to %2 faults").arg(name, QLatin1String(kind.name));
        // Refused rather than letting the last one win, which would hide a typing mistake.
        if (seen.contains(name))
            return QStringLiteral("%1 is given twice").arg(name);
        seen.append(name);
        // Only the first equals sign separates, so query=page=2 sets the query pattern to page=2.
        if (const std::optional<QString> error = applyKey(fault, *key, option.mid(equals + 1)))
            return error;
    }
    // Checked after the loop, when all given keys are known. The other keys may be left out.
    if (kind.kind == Fault::Sized && !seen.contains(QLatin1String(KEYS[SizeKey].name)))
        return QStringLiteral("sized faults need size=BYTES");
    return std::nullopt;
}

// For status:^/api/v4/groups$:status=429,retry-after=5 the first colon ends the kind, the path
// pattern becomes ^/api/v4/groups$ and the two options set status to 429 and retryAfter to 5.
Utils::expected_str<Fault> parseFault(const QString &text)
{
    const qsizetype colon = text.indexOf(':');
    // Without a colon the index is -1 and left() returns the whole text, so a lone "drop" is still
    // recognized and then reported as lacking its path pattern.
    const QString kindName = text.left(colon);
    const KindInfo *kind = findKind(kindName);
    if (!kind)
        return Utils::make_unexpected(QStringLiteral("unknown fault kind \"%1\"").arg(kindName));
    const auto [pathPattern, options] = splitPathAndOptions(colon < 0 ? QString() : text.mid(colon + 1));
    // Also catches options that directly follow the kind, as in status::status=404. An empty
    // expression would match every path.
    if (pathPattern.isEmpty())
        return Utils::make_unexpected(QStringLiteral("%1: the path pattern is missing").arg(kindName));
    const Utils::expected_str<QString> path = toPattern(QStringLiteral("path pattern"), pathPattern);
    if (!path)
        return Utils::make_unexpected(path.error());

    Fault fault = defaultFault(*kind);
    fault.pathPattern = *path;
    if (const std::optional<QString> error = applyOptions(fault, *kind, options))
        return Utils::make_unexpected(*error);
    return fault;
}

} // namespace

Utils::expected_str<Fault> FaultOption::parse(const QString &text)
{
    const Utils::expected_str<Fault> fault = parseFault(text);
    // The messages quote the user's text, which may contain line breaks, so all of them pass
    // through oneLine() at this one place.
    if (!fault)
        return Utils::make_unexpected(oneLine(fault.error()));
    return fault;
}

QStringList FaultOption::kindNames()
{
    QStringList names;
    for (const KindInfo &kind : kinds())
        names.append(QLatin1String(kind.name));
    return names;
}

// Takes kinds, keys and examples from the same tables the parser uses, so a new row appears here
// without further work.
QString FaultOption::help()
{
    QString text = QStringLiteral(
        "Faults: --fault KIND:PATH_REGEX[:key=value,...], repeatable. The first fault whose PATH_REGEX\n"
        "matches the decoded request path (without query) answers the request. Endless pages are made-up\n"
        "projects of the group's listing /api/v4/groups/:id/projects.\n\nKinds:\n");
    for (const KindInfo &kind : kinds()) {
        QStringList keys;
        for (Key key : kind.keys)
            keys.append(QLatin1String(KEYS[key].name));
        text += helpLine(kind.name, QLatin1String(kind.help));
        // Kinds that accept only times and query get no line of keys; the section at the end
        // covers those two.
        if (!keys.isEmpty())
            text += helpLine("", QStringLiteral("keys: ") + keys.join(QLatin1String(", ")));
        text += helpLine("", QStringLiteral("e.g. --fault '%1'").arg(QLatin1String(kind.example)));
    }
    text += QStringLiteral("\nKeys (times and query apply to every kind):\n");
    for (const KeyInfo &key : KEYS)
        text += helpLine(key.name, QLatin1String(key.help));
    return text;
}

} // namespace ExampleServer
