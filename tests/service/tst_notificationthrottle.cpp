#include <notificationthrottle.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Quorlet::Internal;
using namespace std::chrono_literals;

class tst_NotificationThrottle : public QObject
{
    Q_OBJECT

private slots:
    void oneNotificationPerBurst_data();
    void oneNotificationPerBurst();
    void nothingWithoutRequest();
    void flushAnswersTheRestAtOnce();
};

void tst_NotificationThrottle::oneNotificationPerBurst_data()
{
    QTest::addColumn<int>("bursts");
    QTest::addColumn<int>("requestsPerBurst");

    QTest::newRow("one request") << 1 << 1;
    QTest::newRow("a burst") << 1 << 1000;
    QTest::newRow("three bursts") << 3 << 50;
}

// Requests within one turn of the event loop form a burst: its first request is answered at
// once, the others together one interval later.
void tst_NotificationThrottle::oneNotificationPerBurst()
{
    QFETCH(int, bursts);
    QFETCH(int, requestsPerBurst);

    NotificationThrottle throttle(30ms);
    QSignalSpy triggered(&throttle, &NotificationThrottle::triggered);
    int expected = 0;
    for (int burst = 1; burst <= bursts; ++burst) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < requestsPerBurst; ++i)
            throttle.request();
        QCOMPARE(triggered.count(), ++expected);
        QCOMPARE(throttle.isPending(), requestsPerBurst > 1);
        if (requestsPerBurst > 1) {
            QVERIFY(triggered.wait(10000));
            QVERIFY2(clock.elapsed() >= 28, qPrintable(QString::number(clock.elapsed()))); // coarse timer
            QCOMPARE(triggered.count(), ++expected);
            QVERIFY(!throttle.isPending());
        }
        // The interval after the last notification passes without one.
        QTest::qWait(80);
        QCOMPARE(triggered.count(), expected);
    }
}

void tst_NotificationThrottle::nothingWithoutRequest()
{
    NotificationThrottle throttle(1ms);
    QSignalSpy triggered(&throttle, &NotificationThrottle::triggered);
    QTest::qWait(20);
    QCOMPARE(triggered.count(), 0);
    QVERIFY(!throttle.isPending());
}

// The end of a burst, once known, need not wait for the interval's end; the interval then starts
// again, so that a new burst still gets at most one notification per interval.
void tst_NotificationThrottle::flushAnswersTheRestAtOnce()
{
    NotificationThrottle throttle(200ms);
    QSignalSpy triggered(&throttle, &NotificationThrottle::triggered);

    throttle.flush();
    QCOMPARE(triggered.count(), 0);
    for (int i = 0; i < 3; ++i)
        throttle.request();
    QCOMPARE(triggered.count(), 1);
    throttle.flush();
    QCOMPARE(triggered.count(), 2);
    QVERIFY(!throttle.isPending());
    throttle.flush();
    QCOMPARE(triggered.count(), 2);

    throttle.request();
    QCOMPARE(triggered.count(), 2);
    QVERIFY(throttle.isPending());
    QVERIFY(triggered.wait(10000));
    QCOMPARE(triggered.count(), 3);
    QTest::qWait(300);
    QCOMPARE(triggered.count(), 3);
}

QTEST_GUILESS_MAIN(tst_NotificationThrottle)

#include "tst_notificationthrottle.moc"
