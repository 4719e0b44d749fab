/*
 * Checks how FaultOption::parse() turns a text of the form kind:pattern:key=value,... into a
 * Fault, and with which message it refuses one. An accepted fault is flattened by describe() into
 * one string, which is compared with the string of a fault built by hand, so a mismatch shows the
 * field that differs. The expected faults start from a default Fault and are changed by make() and
 * with(), so fields a row leaves alone must keep their defaults. The last test feeds the examples
 * in the help text to the same parser, which ties the help to what is accepted.
 */
#include <exampleserver/faultoption.h>

#include <QRegularExpression>
#include <QTest>

using ExampleServer::Fault;
using ExampleServer::FaultOption;

class tst_ServerFaultOption : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void helpNamesEveryKindWithAWorkingExample();
};

namespace {

// Every field, to compare faults and to show how they differ.
QString describe(const Fault &fault)
{
    // An arg() call fills the lowest placeholder still left, so the calls have to stand in the
    // order of the numbers; the last call fills %12 and %13 at once. A new field of Fault has to
    // be added here too, or parses() would not notice a wrong value in it.
    return QStringLiteral("kind=%1 path=%2 status=%3 delay=%4 times=%5 query=%6 chunk=%7 retry=%8 size=%9 "
                          "framing=%10 next=%11 body=%12 repeated=%13")
        .arg(fault.kind)
        .arg(fault.pathPattern)
        .arg(fault.status)
        .arg(fault.delayMs)
        .arg(fault.times)
        .arg(fault.queryPattern)
        .arg(fault.chunkBytes)
        .arg(QString::fromLatin1(fault.retryAfter))
        .arg(fault.sizeBytes)
        .arg(int(fault.framing))
        .arg(int(fault.nextPage))
        .arg(QString::fromLatin1(fault.body), QString::fromLatin1(fault.repeated));
}

Fault make(Fault::Kind kind, const QString &path)
{
    Fault fault;
    fault.kind = kind;
    fault.pathPattern = path;
    return fault;
}

// Takes the fault by value and returns the changed copy, so calls can be nested and a shared start
// such as trickle stays as it was. V is a type of its own so that a literal can be given for a
// QString, QByteArray or qint64 field and is converted on assignment.
template<typename T, typename V>
Fault with(Fault fault, T Fault::*field, const V &value)
{
    fault.*field = value;
    return fault;
}

} // namespace

void tst_ServerFaultOption::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // describe() of the fault

    // The fault is flattened when the row is made, so the table holds plain strings and QCOMPARE
    // can print both sides.
    const auto row = [](const char *name, const QString &text, const Fault &fault) {
        QTest::newRow(name) << text << describe(fault);
    };
    row("hang", "hang:/repository/archive", make(Fault::Hang, "/repository/archive"));
    row("drop, twice", "drop:^/api/v4/groups$:times=2", with(make(Fault::Drop, "^/api/v4/groups$"), &Fault::times, 2));
    // make() sets no status here, so the 500 comes from the default of Fault.
    row("status by default 500", "status:/groups", make(Fault::Status, "/groups"));
    // The comma after Wed and the colons in the time belong to the value, though the same
    // characters separate keys and sections elsewhere in a text.
    row("retry-after date with commas and colons",
        "status:^/api/v4/groups$:status=503,retry-after=Wed, 21 Oct 2015 07:28:00 GMT",
        with(with(make(Fault::Status, "^/api/v4/groups$"), &Fault::status, 503), &Fault::retryAfter,
             "Wed, 21 Oct 2015 07:28:00 GMT"));
    // Neither colon ends the pattern: what follows them is not of the form key=value, and the
    // whole of (?:a|b):c is expected.
    row("colon in the path pattern", "status:(?:a|b):c", make(Fault::Status, "(?:a|b):c"));
    // The value of query has a = and the comma of {1,3} in it; the comma before status= is the one
    // that starts a new key.
    row("query with = and a comma", "status:/x:query=page=\\d{1,3},status=404",
        with(with(make(Fault::Status, "/x"), &Fault::queryPattern, "page=\\d{1,3}"), &Fault::status, 404));
    row("not json", "not-json:^/api/v4/groups/", make(Fault::NotJson, "^/api/v4/groups/"));
    row("empty", "empty:/repository/archive", make(Fault::EmptyBody, "/repository/archive"));
    row("garbage", "garbage:^/uploads/", make(Fault::GarbageBody, "^/uploads/"));
    row("wrong shape", "wrong-shape:^/api/v4/groups/\\d+$", make(Fault::WrongShape, "^/api/v4/groups/\\d+$"));
    // The 5000 ms go with the kind and are not the default of Fault. The next row asks for 0 and
    // gets a fault whose delay was left alone, so the struct itself starts at 0.
    row("slow by default 5 s", "slow:x", with(make(Fault::Slow, "x"), &Fault::delayMs, 5000));
    row("slow, at once", "slow:x:delay-ms=0", make(Fault::Slow, "x"));
    const Fault trickle = make(Fault::Trickle, "/repository/archive");
    row("trickle by default a byte every 2 s", "trickle:/repository/archive",
        with(with(trickle, &Fault::chunkBytes, 1), &Fault::delayMs, 2000));
    row("trickle as given", "trickle:/repository/archive:delay-ms=10,chunk-bytes=512",
        with(with(trickle, &Fault::chunkBytes, 512), &Fault::delayMs, 10));
    row("endless, chunked and paced", "endless:/projects$:framing=chunked,delay-ms=100,chunk-bytes=10",
        with(with(with(make(Fault::Endless, "/projects$"), &Fault::framing, Fault::Framing::Chunked), &Fault::delayMs,
                  100),
             &Fault::chunkBytes, 10));
    const Fault sized = make(Fault::Sized, "^/uploads/");
    // Units are powers of 1024: 1G is 1 << 30 = 1073741824 bytes and 2k is 2048. A number without
    // a unit counts bytes.
    row("sized, a gibibyte", "sized:^/uploads/:size=1G", with(sized, &Fault::sizeBytes, qint64(1) << 30));
    row("sized in kibibytes, closed", "sized:^/uploads/:size=2k,framing=close",
        with(with(sized, &Fault::sizeBytes, 2048), &Fault::framing, Fault::Framing::Close));
    row("sized in bytes, chunked", "sized:^/uploads/:size=1500,framing=chunked",
        with(with(sized, &Fault::sizeBytes, 1500), &Fault::framing, Fault::Framing::Chunked));
    using Next = Fault::NextPage;
    // The suffix of the kind picks the next page, while the kind stays EndlessPages:
    // endless-pages-same gives Next::Same, and no suffix gives Next::Following.
    for (const auto &[suffix, next] : {std::pair{"", Next::Following}, std::pair{"-same", Next::Same},
                                       std::pair{"-previous", Next::Previous}, std::pair{"-repeated", Next::Repeated},
                                       std::pair{"-largest", Next::Largest}, std::pair{"-negative", Next::Negative}}) {
        Fault fault = make(Fault::EndlessPages, "/projects$");
        fault.nextPage = next;
        QTest::addRow("endless-pages%s", suffix)
            << QString("endless-pages%1:/projects$").arg(suffix) << describe(fault);
    }
}

void tst_ServerFaultOption::parses()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const Utils::expected_str<Fault> fault = FaultOption::parse(text);
    // error() may be called on a failed parse only, and the condition keeps to that even where the
    // message is evaluated before the outcome is known. A failure returns from the test, so *fault
    // below has a value.
    QVERIFY2(fault, qPrintable(fault ? QString() : fault.error()));
    QCOMPARE(describe(*fault), expected);
}

void tst_ServerFaultOption::rejects_data()
{
    // The error column holds a part of the message, as rejects() looks for it with contains().
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing") << "" << "unknown fault kind \"\"";
    QTest::newRow("unknown kind") << "explode:/x" << "unknown fault kind \"explode\"";
    QTest::newRow("kind in capitals") << "HANG:/x" << "unknown fault kind \"HANG\"";
    // Three ways to have no pattern end in the same message: no colon, nothing after the colon,
    // and a key where the pattern belongs.
    QTest::newRow("no path") << "hang" << "hang: the path pattern is missing";
    QTest::newRow("empty path") << "hang:" << "hang: the path pattern is missing";
    QTest::newRow("only options") << "hang::times=1" << "hang: the path pattern is missing";
    QTest::newRow("bad path pattern") << "hang:(" << "path pattern \"(\" is not a valid regular expression";
    QTest::newRow("unknown key") << "status:/x:colour=red" << "unknown key \"colour\"";
    // status is a known key that goes with another kind, so the message differs from the one for a
    // key like colour.
    QTest::newRow("key of another kind") << "hang:/x:status=500" << "status does not apply to hang faults";
    QTest::newRow("size of endless") << "endless:/x:size=1" << "size does not apply to endless faults";
    QTest::newRow("twice") << "status:/x:status=500,status=503" << "status is given twice";
    QTest::newRow("status not a number") << "status:/x:status=abc" << "status=abc: a whole number from 200 to 599";
    QTest::newRow("status too low") << "status:/x:status=99" << "status=99: a whole number from 200 to 599";
    QTest::newRow("status too high") << "status:/x:status=600" << "status=600: a whole number from 200 to 599";
    QTest::newRow("empty retry-after") << "status:/x:retry-after=" << "retry-after=: printable ASCII text";
    // The value goes out as a response header, where a line break would end it and start another
    // one.
    QTest::newRow("retry-after with a line break") << "status:/x:retry-after=5\r\nX-Evil: 1"
                                                   << "printable ASCII text";
    QTest::newRow("negative delay") << "slow:/x:delay-ms=-1" << "delay-ms=-1: a whole number from 0";
    QTest::newRow("no chunk") << "trickle:/x:chunk-bytes=0" << "chunk-bytes=0: a whole number from 1";
    QTest::newRow("times zero") << "drop:/x:times=0" << "times=0: a whole number from 1";
    QTest::newRow("sized without size") << "sized:^/uploads/" << "sized faults need size=BYTES";
    QTest::newRow("negative size") << "sized:/x:size=-1" << "size=-1: a number of bytes is expected";
    QTest::newRow("unknown unit") << "sized:/x:size=1T" << "size=1T: a number of bytes is expected";
    // The digits alone fit in a qint64, whose limit is about 9.2e18; times 1 << 30 they are far
    // beyond it.
    QTest::newRow("size too large") << "sized:/x:size=999999999999999999G" << "size=999999999999999999G: too large";
    QTest::newRow("unknown framing") << "sized:/x:size=1,framing=gzip" << "framing=gzip: length, chunked or close";
    QTest::newRow("bad query pattern") << "status:/x:query=[" << "query \"[\" is not a valid regular expression";
}

void tst_ServerFaultOption::rejects()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const Utils::expected_str<Fault> fault = FaultOption::parse(text);
    // If a text is accepted after all, describe() shows what it was read as.
    QVERIFY2(!fault, qPrintable(fault ? describe(*fault) : QString()));
    QVERIFY2(fault.error().contains(error), qPrintable(fault.error()));
    // A message stays on one line even if the text has a line break in it, as in the retry-after
    // row.
    QVERIFY2(!fault.error().contains('\n'), qPrintable(fault.error()));
}

// The help is all a person has: every kind is there with an example that works, and every key.
void tst_ServerFaultOption::helpNamesEveryKindWithAWorkingExample()
{
    // The order counts: kindNames() is compared as a list, and example i of the help has to belong
    // to kind i.
    const QStringList kinds{"status", "not-json", "empty", "garbage", "wrong-shape", "slow", "hang", "drop",
                            "trickle", "endless", "sized", "endless-pages", "endless-pages-same",
                            "endless-pages-previous", "endless-pages-repeated", "endless-pages-largest",
                            "endless-pages-negative"};
    QCOMPARE(FaultOption::kindNames(), kinds);
    const QString help = FaultOption::help();
    // The key has to open an indented help line and have text after it, so a mention inside a
    // sentence does not count.
    for (const QString &key : {"status", "retry-after", "delay-ms", "chunk-bytes", "size", "framing", "times", "query"})
        QVERIFY2(QRegularExpression("\n  " + key + " +\\S").match(help).hasMatch(), qPrintable(key));

    static const QRegularExpression example(QStringLiteral("e\\.g\\. --fault '([^']*)'"));
    QStringList examples;
    for (const QRegularExpressionMatch &match : example.globalMatch(help))
        examples.append(match.captured(1));
    // Checked before the loop, which would otherwise read past the end of examples if one were
    // missing.
    QCOMPARE(examples.size(), kinds.size());
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        QVERIFY2(QRegularExpression("\n  " + kinds[i] + " +\\S").match(help).hasMatch(), qPrintable(kinds[i]));
        // The colon tells kinds with a common start apart: an example of endless-pages does not
        // pass for one of endless.
        QVERIFY2(examples[i].startsWith(kinds[i] + ':'), qPrintable(examples[i]));
        const Utils::expected_str<Fault> parsed = FaultOption::parse(examples[i]);
        QVERIFY2(parsed, qPrintable(examples[i] + ": " + (parsed ? QString() : parsed.error())));
    }
}

QTEST_GUILESS_MAIN(tst_ServerFaultOption)

#include "tst_serverfaultoption.moc"
