// The host's pieces-of-one-job runner: every piece runs once, taken in order or all at
// once, from a caller on a full pool too; a piece's exception reaches the caller, and
// the runner goes only once the pieces already begun have ended.

#include "kpoolpieces.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

class TestPoolPieces : public QObject
{
    Q_OBJECT

private slots:
    void everyPieceOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("fewer than threads") << 3;
        QTest::newRow("many") << 5000;
    }

    void everyPieceOnce()
    {
        QFETCH(int, count);
        std::vector<std::atomic<int>> runs(size_t(count) + 1);
        KPoolPieces::run(size_t(count), [&](size_t k) { ++runs[k]; });
        for (int k = 0; k < count; ++k)
            QCOMPARE(runs[size_t(k)].load(), 1);
        QCOMPARE(runs[size_t(count)].load(), 0);
    }

    // waitFor(k) returns only once piece k has run, whoever ran it.
    void takenInOrder()
    {
        const size_t count = 400;
        std::vector<std::atomic<bool>> ran(count);
        KPoolPieces pieces(count, [&](size_t k) {
            if (k % 7 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ran[k] = true;
        });
        for (size_t k = 0; k < count; ++k) {
            pieces.waitFor(k);
            QVERIFY(ran[k]);
        }
    }

    // Twice as many jobs as the pool has threads, each itself a pool task: none waits
    // for a helper queued behind the others.
    void fromAFullPool()
    {
        const int jobs = QThreadPool::globalInstance()->maxThreadCount() * 2;
        std::atomic<int> total{0};
        QList<QFuture<void>> running;
        for (int j = 0; j < jobs; ++j)
            running.append(QtConcurrent::run(
                [&total] { KPoolPieces::run(64, [&total](size_t) { ++total; }); }));
        for (QFuture<void>& f : running)
            f.waitForFinished();
        QCOMPARE(total.load(), jobs * 64);
    }

    void exceptionReachesTheCaller()
    {
        std::atomic<int> ran{0};
        bool caught = false;
        try {
            KPoolPieces::run(200, [&](size_t k) {
                ++ran;
                if (k == 150)
                    throw std::runtime_error("piece 150");
            });
        } catch (const std::runtime_error& e) {
            caught = QByteArray(e.what()) == "piece 150";
        }
        QVERIFY(caught);
        QCOMPARE(ran.load(), 200); // the other pieces still ran: none is left half done
    }

    // Left early: the pieces begun end before the runner goes (their work refers to the
    // caller's data), and nothing else runs after.
    void leftEarly()
    {
        for (int round = 0; round < 50; ++round) {
            std::vector<int> data(64, 0);
            std::atomic<int> ran{0};
            {
                KPoolPieces pieces(data.size(), [&](size_t k) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    data[k] = 1;
                    ++ran;
                });
                pieces.waitFor(0);
            }
            const int afterwards = ran.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCOMPARE(ran.load(), afterwards);
            QVERIFY(afterwards >= 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestPoolPieces)
#include "tst_poolpieces.moc"
