// Usage events of the template tab and the plug-in's version text they carry.

#include "core/kmodulepath.h"
#include "core/ktelemetry.h"

#include "kapplication.h"
#include "kdcinfoc.h"

#include <QFileInfo>
#include <QTest>

using namespace tmplhost;

namespace
{
// The fixture macros name library files, while setModulePath() is handed a folder, so the file
// name is cut off here.
QString folderOf(const char* file)
{
    return QFileInfo(QString::fromUtf8(file)).absolutePath();
}
} // namespace

// QtTest runs the slots in the order they are declared, so the version test has to stay at the
// top: a test before it that read the version would fix the text for the whole process.
class TestTelemetry : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so size() and value(0) below see the
    // events of one row alone. It uses the collector unchecked, which is why a test that switches
    // the collector off must switch it on again.
    void init() { KDcInfoC::instance()->clearRecentEvents(); }

    // Runs first: the version text is computed once per process.
    void versionOnlyWithCollectorAndNeverRetried()
    {
        KDcInfoC::setEnabled(false);
        setModulePath(folderOf(KVERSION_FIXTURE_VERSIONED));
        postZuzevAreduradEvent(QStringLiteral("ribbonclick"), "ribbon_name",
                               QStringLiteral("zuzevaredurad"), QStringLiteral("200001"));
        QVERIFY(!KDcInfoC::instance());
        KDcInfoC::setEnabled(true);

        // Had the dropped event read the version, the text would be 3.1.0.1234 now.
        setModulePath(folderOf(KVERSION_FIXTURE_PLAIN));
        // First real read of the version. The plain fixture carries none, so the fallback word is
        // what gets remembered.
        QCOMPARE(pluginFileVersion(), QStringLiteral("unknown"));
        setModulePath(folderOf(KVERSION_FIXTURE_VERSIONED));
        // The path now leads to a file with a version, yet the text stays: a failed read is kept
        // just like a successful one.
        QCOMPARE(pluginFileVersion(), QStringLiteral("unknown"));
        QVERIFY(KDcInfoC::instance()->recentEvents().isEmpty());
    }

    void versionFromTheLibraryFile()
    {
        QCOMPARE(fileVersionText(QString::fromUtf8(KVERSION_FIXTURE_VERSIONED)),
                 QStringLiteral("3.1.0.1234"));
        QCOMPARE(fileVersionText(QString::fromUtf8(KVERSION_FIXTURE_PLAIN)), QString());
        QCOMPARE(fileVersionText(QStringLiteral("/nonexistent/tmplhost.so")), QString());
        // Each argument holds two numbers, high half first: 0xFFFF0000 gives 65535 and 0,
        // 0x0000FFFF gives 0 and 65535. The halves must be treated as unsigned, or 65535 would
        // come out as -1.
        QCOMPARE(formatFileVersion(0xFFFF0000u, 0x0000FFFFu), QStringLiteral("65535.0.0.65535"));
    }

    void tabEventCarriesExactlyItsFields()
    {
        postZuzevAreduradEvent(QStringLiteral("ribbonclick"), "ribbon_name",
                               QStringLiteral("zuzevaredurad"), QString());
        const QList<KDcEvent> events = KDcInfoC::instance()->recentEvents();
        QCOMPARE(events.size(), 1);
        const KDcEvent& e = events.first();
        QCOMPARE(e.name, QStringLiteral("open_tmplhost_zuzevaredurad_ribbonclick"));
        // The whole hash is compared, so an extra field fails too. The empty script_id still needs
        // its key.
        QHash<QString, QString> expected{{"dll_ver", pluginFileVersion()},
                                         {"plg_ver", "4"},
                                         {"ribbon_name", "zuzevaredurad"},
                                         {"script_id", ""}};
        QCOMPARE(e.fields, expected);
        QCOMPARE(e.type, 0u);
        QCOMPARE(e.flags, 0u);
        QCOMPARE(int(e.probability), 1);
        QVERIFY(e.immediate);
    }

    void fieldKeys_data()
    {
        QTest::addColumn<QByteArray>("key2");
        QTest::addColumn<QByteArray>("key3");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("valueOfA");
        QTest::newRow("three keys") << QByteArray("b") << QByteArray("c")
                                    << QStringList{"a", "b", "c", "dll_ver", "plg_ver"} << "1";
        QTest::newRow("null keys skipped")
            << QByteArray() << QByteArray() << QStringList{"a", "dll_ver", "plg_ver"} << "1";
        // The key "a" is posted with 1, 2 and 3 in turn, and the last value stays.
        QTest::newRow("repeat replaces")
            << QByteArray("a") << QByteArray("a") << QStringList{"a", "dll_ver", "plg_ver"} << "3";
    }

    void fieldKeys()
    {
        QFETCH(QByteArray, key2);
        QFETCH(QByteArray, key3);
        QFETCH(QStringList, keys);
        QFETCH(QString, valueOfA);
        // constData() of a null QByteArray is still a valid pointer to an empty text, so the null
        // key has to be passed by hand.
        postPluginEvent(QStringLiteral("x"), "a", QStringLiteral("1"),
                        key2.isNull() ? nullptr : key2.constData(), QStringLiteral("2"),
                        key3.isNull() ? nullptr : key3.constData(), QStringLiteral("3"));
        const KDcEvent e = KDcInfoC::instance()->recentEvents().value(0);
        QStringList got = e.fields.keys();
        // QHash gives its keys in no fixed order.
        got.sort();
        QCOMPARE(got, keys);
        QCOMPARE(e.fields.value("a"), valueOfA);
    }

    void versionFieldsCanBeOverridden()
    {
        // A field of the caller wins over the built-in one of the same name, here 9 over 4.
        postPluginEvent(QStringLiteral("x"), "plg_ver", QStringLiteral("9"));
        QCOMPARE(KDcInfoC::instance()->recentEvents().value(0).fields.value("plg_ver"),
                 QStringLiteral("9"));
    }
};

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    TestTelemetry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_telemetry.moc"
