#include "clientfixtures.h"

#include <example.h>
#include <piecesdevice.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QTranslator>

#include <cstdlib>

using namespace Quorlet::Internal;

namespace {

const char DESCRIPTION_TEXT[] = "This file is used by SDK to show image for example inside Welcome screen.\n"
                                "It is not the part of the example.";

QJsonObject json(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test data %s: %s", text.constData(), qPrintable(error.errorString()));
    return document.object();
}

// Translates the texts of one context, so that tests can see which context a text is looked up in.
class ContextTranslator : public QTranslator
{
public:
    ContextTranslator(const char *context, const QHash<QString, QString> &texts)
        : m_context(context)
        , m_texts(texts)
    {}

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, m_context) != 0)
            return {};
        return m_texts.value(QString::fromUtf8(sourceText));
    }

private:
    const char *m_context;
    QHash<QString, QString> m_texts;
};

} // namespace

class tst_Example : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void members();
    void tags_data();
    void tags();
    void exampleTagIsTranslatedInObjectContext();
    void lastActivity_data();
    void lastActivity();
    void image_data();
    void image();
    void imageInPieces_data();
    void imageInPieces();
    void imageTextIsTranslatedInObjectContext();
    void imageStartsNull();
    void projectId_data();
    void projectId();
    void debugOutputIsTheProjectMap();
};

void tst_Example::validity_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<bool>("valid");

    QTest::newRow("complete") << QByteArray(R"({"id": 7, "name": "A", "web_url": "http://h/a", "path": "a"})") << true;
    QTest::newRow("without path") << QByteArray(R"({"id": 7, "name": "A", "web_url": "http://h/a"})") << true;
    QTest::newRow("fractional id") << QByteArray(R"({"id": 0.5, "name": "A", "web_url": "w"})") << true;
    QTest::newRow("negative id") << QByteArray(R"({"id": -3, "name": "A", "web_url": "w"})") << true;
    QTest::newRow("id 0") << QByteArray(R"({"id": 0, "name": "A", "web_url": "w"})") << false;
    QTest::newRow("no id") << QByteArray(R"({"name": "A", "web_url": "w"})") << false;
    QTest::newRow("id as text") << QByteArray(R"({"id": "7", "name": "A", "web_url": "w"})") << false;
    QTest::newRow("id null") << QByteArray(R"({"id": null, "name": "A", "web_url": "w"})") << false;
    QTest::newRow("id true") << QByteArray(R"({"id": true, "name": "A", "web_url": "w"})") << false;
    QTest::newRow("empty name") << QByteArray(R"({"id": 7, "name": "", "web_url": "w"})") << false;
    QTest::newRow("no name") << QByteArray(R"({"id": 7, "web_url": "w"})") << false;
    QTest::newRow("name as number") << QByteArray(R"({"id": 7, "name": 5, "web_url": "w"})") << false;
    QTest::newRow("no web_url") << QByteArray(R"({"id": 7, "name": "A"})") << false;
    QTest::newRow("empty web_url") << QByteArray(R"({"id": 7, "name": "A", "web_url": ""})") << false;
}

void tst_Example::validity()
{
    QFETCH(QByteArray, project);
    QFETCH(bool, valid);

    const Example example(json(project));
    QCOMPARE(example.isValid(), valid);
}

void tst_Example::members()
{
    const QJsonObject object = json(R"({"id": 7, "name": "Hello World", "path": "hello",
                                        "web_url": "http://h/g/hello", "extra": [1, 2]})");
    const Example example(object);

    QCOMPARE(example.name(), QString("hello"));
    QCOMPARE(example.displayName(), QString("Hello World"));
    QCOMPARE(example.object(), object);

    const Example empty(QJsonObject{});
    QCOMPARE(empty.name(), QString());
    QCOMPARE(empty.displayName(), QString());
}

void tst_Example::tags_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QStringList>("tags");

    const QStringList defaults{"Qt", "example"};
    QTest::newRow("no tag_list") << QByteArray("{}") << defaults;
    QTest::newRow("empty tag_list") << QByteArray(R"({"tag_list": []})") << defaults;
    QTest::newRow("tag_list not an array") << QByteArray(R"({"tag_list": "qml"})") << defaults;
    QTest::newRow("one tag") << QByteArray(R"({"tag_list": ["qml"]})") << QStringList{"qml"};
    QTest::newRow("non-string and duplicate kept")
        << QByteArray(R"({"tag_list": ["a", 3, "a"]})") << QStringList{"a", "", "a"};
    QTest::newRow("Qt not added") << QByteArray(R"({"tag_list": ["demo", "Qt"]})") << QStringList{"demo", "Qt"};
}

void tst_Example::tags()
{
    QFETCH(QByteArray, project);
    QFETCH(QStringList, tags);

    QCOMPARE(Example(json(project)).tags(), tags);
}

void tst_Example::exampleTagIsTranslatedInObjectContext()
{
    ContextTranslator translator("QObject", {{"example", "Beispiel"}, {"Qt", "Kuh-Teh"}});
    QVERIFY(QCoreApplication::installTranslator(&translator));

    QCOMPARE(Example(QJsonObject{}).tags(), (QStringList{"Qt", "Beispiel"}));
}

void tst_Example::lastActivity_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QDateTime>("lastActivity");

    QTest::newRow("UTC with milliseconds")
        << QByteArray(R"({"last_activity_at": "2024-03-01T12:30:45.123Z"})")
        << QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 123), Qt::UTC);
    QTest::newRow("without fraction")
        << QByteArray(R"({"last_activity_at": "2023-11-05T08:00:01Z"})")
        << QDateTime(QDate(2023, 11, 5), QTime(8, 0, 1), Qt::UTC);
    QTest::newRow("numeric offset")
        << QByteArray(R"({"last_activity_at": "2024-03-01T14:30:45.500+02:00"})")
        << QDateTime(QDate(2024, 3, 1), QTime(14, 30, 45, 500), Qt::OffsetFromUTC, 2 * 3600);
    QTest::newRow("missing") << QByteArray("{}") << QDateTime();
    QTest::newRow("not a date") << QByteArray(R"({"last_activity_at": "yesterday"})") << QDateTime();
    QTest::newRow("number") << QByteArray(R"({"last_activity_at": 1709296245})") << QDateTime();
}

void tst_Example::lastActivity()
{
    QFETCH(QByteArray, project);
    QFETCH(QDateTime, lastActivity);

    const QDateTime actual = Example(json(project)).lastActivity();
    QCOMPARE(actual.isValid(), lastActivity.isValid());
    if (!lastActivity.isValid())
        return;
    QCOMPARE(actual, lastActivity);
    QCOMPARE(actual.offsetFromUtc(), lastActivity.offsetFromUtc());
}

void tst_Example::image_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("refused"); // for its header's size, with a reason

    QTest::newRow("64x64 scaled up") << ClientTest::pngBytes({64, 64}) << QSize(128, 128) << false;
    QTest::newRow("256x64 keeps aspect") << ClientTest::pngBytes({256, 64}) << QSize(128, 32) << false;
    QTest::newRow("64x256 keeps aspect") << ClientTest::pngBytes({64, 256}) << QSize(32, 128) << false;
    QTest::newRow("300x300 scaled down") << ClientTest::pngBytes({300, 300}) << QSize(128, 128) << false;
    QTest::newRow("6000x6000 scaled down") << ClientTest::solidPngBytes({6000, 6000}) << QSize(128, 128)
                                           << false;
    QTest::newRow("header of 7000x6000") << ClientTest::solidPngBytes({7000, 6000}, 1) << QSize() << true;
    QTest::newRow("garbage") << QByteArray("this is not an image\x01\x02") << QSize() << false;
    QTest::newRow("empty") << QByteArray() << QSize() << false;
}

void tst_Example::image()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(bool, refused);

    Example example(QJsonObject{{"name", "Big"}});
    const Utils::expected_str<void> set = example.setImage(bytes);
    const QImage image = example.image();

    QCOMPARE(!set, refused);
    if (refused)
        QVERIFY2(set.error().startsWith("The avatar of example Big is not used: its image of 7000 × 6000"),
                 qPrintable(set.error()));
    if (!size.isValid()) {
        QVERIFY(image.isNull());
        QVERIFY(image.textKeys().isEmpty());
        return;
    }
    QCOMPARE(image.size(), size);
    QCOMPARE(image.textKeys(), QStringList{"Description"});
    QCOMPARE(image.text("Description"), QString(DESCRIPTION_TEXT));
}

void tst_Example::imageInPieces_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("pieceBytes");

    for (const QByteArray format : {"PNG", "JPEG", "BMP"}) {
        QTest::newRow(format + " in pieces of 1000 bytes") << format << 1000;
        QTest::newRow(format + " in pieces of 1 byte") << format << 1;
    }
}

// An avatar received in pieces is read as one image, its size first, without being joined.
void tst_Example::imageInPieces()
{
    QFETCH(QByteArray, format);
    QFETCH(int, pieceBytes);

    QImage drawn(300, 200, QImage::Format_RGB32);
    drawn.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(drawn.save(&buffer, format.constData()));
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
        pieces.append(bytes.mid(at, pieceBytes));
    PiecesDevice device(pieces);
    QCOMPARE(device.bytesAvailable(), bytes.size());

    Example example(QJsonObject{});
    QVERIFY(example.setImage(device));

    QCOMPARE(example.image().size(), QSize(128, 85));
    // JPEG is lossy: near the colour drawn.
    const QColor colour = example.image().pixelColor(64, 40);
    const QColor drawnColour(Qt::darkCyan);
    QVERIFY2(std::abs(colour.red() - drawnColour.red()) <= 8
                 && std::abs(colour.green() - drawnColour.green()) <= 8
                 && std::abs(colour.blue() - drawnColour.blue()) <= 8,
             qPrintable(colour.name()));
}

void tst_Example::imageTextIsTranslatedInObjectContext()
{
    ContextTranslator translator("QObject", {{"Description", "Beschreibung"},
                                             {DESCRIPTION_TEXT, "Nur für den Willkommensbildschirm."}});
    QVERIFY(QCoreApplication::installTranslator(&translator));

    Example example(QJsonObject{});
    example.setImage(ClientTest::pngBytes({16, 16}));

    QCOMPARE(example.image().textKeys(), QStringList{"Beschreibung"});
    QCOMPARE(example.image().text("Beschreibung"), QString("Nur für den Willkommensbildschirm."));
}

void tst_Example::imageStartsNull()
{
    const Example example(json(R"({"id": 7, "name": "A", "web_url": "w"})"));
    QVERIFY(example.image().isNull());
}

void tst_Example::projectId_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QString>("id");

    QTest::newRow("whole number") << QByteArray(R"({"id": 42})") << "42";
    QTest::newRow("fraction truncated") << QByteArray(R"({"id": 42.9})") << "42";
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"id": 1e20})") << "100000000000000000000";
    QTest::newRow("negative fraction") << QByteArray(R"({"id": -0.5})") << "0";
    QTest::newRow("missing") << QByteArray("{}") << "0";
    QTest::newRow("text") << QByteArray(R"({"id": "42"})") << "0";
}

void tst_Example::projectId()
{
    QFETCH(QByteArray, project);
    QFETCH(QString, id);

    QCOMPARE(Example(json(project)).projectId(), id);
}

void tst_Example::debugOutputIsTheProjectMap()
{
    const Example example(json(R"({"id": 7, "path": "a"})"));
    QString text;
    QDebug(&text) << example;

    QCOMPARE(text, QString(R"(QMap(("id", QVariant(qlonglong, 7))("path", QVariant(QString, "a"))) )"));
}

QTEST_GUILESS_MAIN(tst_Example)

#include "tst_example.moc"
