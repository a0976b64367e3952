// Findings of the fuzz targets that a plain build cannot see by replaying their inputs
// (undefined behaviour only the sanitizers report): each is checked by its outcome here.

#include "fuzzsupport.h"

#include "kjsvariant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestWireFindings : public QObject
{
    Q_OBJECT

private slots:
    // A page function's id is the bridge's own count; a number that cannot be one (beyond
    // 64 bits: a float-to-integer overflow before) names no function.
    void callbackIds_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("callback");
        QTest::newRow("first") << QByteArray(R"(["f",1])") << true;
        QTest::newRow("large but exact") << QByteArray(R"(["f",9007199254740992])") << true;
        QTest::newRow("beyond 64 bits") << QByteArray(R"(["f",1e21])") << false;
        QTest::newRow("huge negative") << QByteArray(R"(["f",-1e300])") << false;
        QTest::newRow("negative") << QByteArray(R"(["f",-1])") << false;
        QTest::newRow("fraction") << QByteArray(R"(["f",1.5])") << false;
        QTest::newRow("text") << QByteArray(R"(["f","1"])") << false;
    }
    void callbackIds()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, callback);
        qint64 madeFor = -1;
        const kjs::CallbackMaker maker = [&madeFor](qint64 id) {
            madeFor = id;
            return fuzz::newCallback();
        };
        VARIANT v;
        const QJsonValue value = QJsonDocument::fromJson("[" + wire + "]").array().at(0);
        QCOMPARE(kjs::variantFromWire(value, &v, maker), callback);
        QCOMPARE(v.vt, VARTYPE(callback ? VT_UNKNOWN : VT_EMPTY));
        if (callback)
            QCOMPARE(madeFor, qint64(value.toArray().at(1).toDouble()));
        VariantClear(&v);
        QCOMPARE(fuzz::liveCallbacks(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWireFindings)
#include "tst_wirefindings.moc"
