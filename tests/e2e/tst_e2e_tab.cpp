// sheetapp with the plug-in: the template tab for template workbooks only, its click
// event in the collector file, its command tree in the ribbon dump, and a dormant
// library in programs of other names.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The macros come from the build and are joined to the literals at compile time, so the tests run
// against the build tree wherever they are started from.
const QString kBin = QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp");
const QString kPlugins = QStringLiteral(TMPLHOST_BINARY_DIR "/plugins");
const QString kLibrary = QStringLiteral(TMPLHOST_PLUGIN_DIR "/tmplhost.so");
const QString kSamples = QStringLiteral(TMPLHOST_BINARY_DIR "/samples");
// Tabs are looked up by this id, not by their text, because the text changes with the language
// while the id stays the same.
const QString kTabId = QStringLiteral("kreruroduvevidtab");

QString sample(const char* name)
{
    return kSamples + QLatin1Char('/') + QLatin1String(name);
}

// One sheetapp run in a configuration of its own.
struct Run {
    // The directory is deleted together with the Run, so dumps, events and screenshots must be
    // read while the Run is still in scope.
    QTemporaryDir dir;
    // Stays -1 until a process has exited normally, so a test for 0 also rejects a run that
    // crashed or timed out.
    int exitCode = -1;
    QByteArray err;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString events() const { return path(QStringLiteral("events.jsonl")); }

    // True means only that the process ended within the time limit; callers must check exitCode as
    // well. Without script lines no --script is passed, and the arguments alone have to end the
    // program.
    bool start(QStringList args, const QStringList& scriptLines = {})
    {
        const QString config = path(QStringLiteral("config/sheetapp"));
        QDir().mkpath(config);
        QFile ini(config + QStringLiteral("/sheetapp.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // Sends the events into this Run's own directory, where eventLines() reads them, so clicks
        // from other runs cannot be counted.
        ini.write("[collector]\nevents_file=" + events().toUtf8() + "\n");
        ini.close();
        QFile::setPermissions(ini.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        // The script file closes, and so flushes, at the end of this block. It has to be complete
        // on disk before the process starts below.
        if (!scriptLines.isEmpty()) {
            QFile script(path(QStringLiteral("steps.txt")));
            script.open(QIODevice::WriteOnly);
            script.write(scriptLines.join(QLatin1Char('\n')).toUtf8() + "\n");
            args << QStringLiteral("--script") << script.fileName();
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // Drops a platform choice inherited from the test environment, so that it does not decide
        // how sheetapp draws its windows. The load probe test sets offscreen instead.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(kBin, QStringList{QStringLiteral("--plugins"), kPlugins} + args);
        // Also false when the binary could not be started. The second wait reaps the killed
        // process before p is destroyed.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is recorded
        // as -1.
        exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        err = p.readAllStandardError();
        return true;
    }

    // Gives an empty array if the file is missing or holds no JSON array; tabNode() then finds
    // nothing and returns an empty object.
    QJsonArray dump(const QString& name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    // The file holds one JSON object per line. Splitting at newlines leaves an empty piece after
    // the last one, which is skipped; a missing file gives an empty list.
    QList<QJsonObject> eventLines() const
    {
        QList<QJsonObject> out;
        QFile f(events());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& l : f.readAll().split('\n'))
                if (!l.trimmed().isEmpty())
                    out.append(QJsonDocument::fromJson(l).object());
        return out;
    }
};

// Searches the top level only and stops at the first match, so it cannot reveal a duplicate tab;
// the click test counts those itself.
QJsonObject tabNode(const QJsonArray& ribbon)
{
    for (const QJsonValue& v : ribbon)
        if (v.toObject().value("id").toString() == kTabId)
            return v.toObject();
    return {};
}

} // namespace

// Every test slot starts processes of its own with a fresh configuration directory, so the slots
// do not depend on each other's order.
class TestE2eTab : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the test functions if it fails, so an incomplete build is
    // reported once and not as a series of failed runs.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kBin), "sheetapp is not built");
        QVERIFY(QFile::exists(kLibrary));
        QVERIFY(QFile::exists(sample("template-budget.xlsx")));
    }

    void tabOnlyForTemplateWorkbooks_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<bool>("visible");
        QTest::newRow("template") << sample("template-budget.xlsx") << true;
        QTest::newRow("plain") << sample("plain.xlsx") << false;
    }

    void tabOnlyForTemplateWorkbooks()
    {
        QFETCH(QString, workbook);
        QFETCH(bool, visible);
        Run run;
        const QString shot = run.path(QStringLiteral("a.png"));
        // The script has no quit step here: --quit-after ends the program, which leaves it running
        // for the screenshot.
        QVERIFY(run.start({workbook, QStringLiteral("--screenshot"), shot,
                           QStringLiteral("--quit-after"), QStringLiteral("4000")},
                          {QStringLiteral("dump ") + run.path(QStringLiteral("ribbon.json"))}));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject tab = tabNode(run.dump(QStringLiteral("ribbon.json")));
        // The text is compared before the visibility because a missing tab would also read as not
        // visible. For the plain workbook the tab must exist and be hidden.
        QCOMPARE(tab.value("text").toString(), QStringLiteral("Zuzev Aredurad"));
        QCOMPARE(tab.value("visible").toBool(), visible);
        const QImage image(shot);
        QVERIFY2(!image.isNull(), "no screenshot");
        QVERIFY(image.width() > 200 && image.height() > 200);
    }

    void tabClickEventAndCommandTree()
    {
        Run run;
        QVERIFY(run.start({sample("template-budget.xlsx")},
                          {QStringLiteral("trigger ") + kTabId,
                           QStringLiteral("dump ") + run.path(QStringLiteral("ribbon.json")),
                           QStringLiteral("quit")}));
        QVERIFY2(run.exitCode == 0, run.err.constData());

        QList<QJsonObject> clicks;
        // Other events may be in the file too, so only those with the click's name are counted.
        // One trigger step must give exactly one.
        for (const QJsonObject& e : run.eventLines())
            if (e.value("name").toString() == "open_tmplhost_zuzevaredurad_ribbonclick")
                clicks.append(e);
        QCOMPARE(clicks.size(), 1);
        const QJsonObject fields = clicks.first().value("fields").toObject();
        QStringList keys = fields.keys();
        keys.sort();
        // Comparing the whole sorted key list makes the test fail on an added field as well as on
        // a lost one.
        QCOMPARE(keys, (QStringList{"dll_ver", "plg_ver", "ribbon_name", "script_id"}));
        // Taken from the build's project version, so it follows a version change; the other
        // expected values are literals and must be edited by hand.
        QCOMPARE(fields.value("dll_ver").toString(), QStringLiteral(TMPLHOST_PROJECT_VERSION));
        QCOMPARE(fields.value("plg_ver").toString(), QStringLiteral("4"));
        QCOMPARE(fields.value("ribbon_name").toString(), QStringLiteral("zuzevaredurad"));
        QCOMPARE(fields.value("script_id").toString(), QStringLiteral("20230817"));

        const QJsonArray ribbon = run.dump(QStringLiteral("ribbon.json"));
        const QJsonObject tab = tabNode(ribbon);
        // The tab must be the last at the top level of the ribbon.
        QCOMPARE(ribbon.last().toObject(), tab);
        int tabs = 0;
        for (const QJsonValue& v : ribbon)
            tabs += v.toObject().value("id").toString() == kTabId;
        QCOMPARE(tabs, 1);
        QVERIFY(tab.value("visible").toBool());
        const QJsonArray groups = tab.value("children").toArray();
        QCOMPARE(groups.size(), 1);
        QStringList buttons;
        for (const QJsonValue& b : groups.first().toObject().value("children").toArray())
            buttons << b.toObject().value("text").toString();
        // Compares the texts in ribbon order, so a moved, added or missing button fails too.
        QCOMPARE(buttons, (QStringList{"Authorize Management", "Share Template", "Feedback"}));
    }

    void tabFollowsTheActiveWorkbook()
    {
        Run run;
        // Both workbooks are open in one process. Each dump goes to a file of its own, because the
        // files are read only after the program has quit. The last dump checks that a change of
        // skin leaves the tab visible.
        QVERIFY(run.start({sample("template-budget.xlsx"), sample("plain.xlsx")},
                          {QStringLiteral("activate plain.xlsx"),
                           QStringLiteral("dump ") + run.path(QStringLiteral("plain.json")),
                           QStringLiteral("activate template-budget.xlsx"),
                           QStringLiteral("dump ") + run.path(QStringLiteral("template.json")),
                           QStringLiteral("skin midnight_dark"),
                           QStringLiteral("dump ") + run.path(QStringLiteral("dark.json")),
                           QStringLiteral("quit")}));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(tabNode(run.dump(QStringLiteral("plain.json"))).value("visible").toBool(), false);
        QCOMPARE(tabNode(run.dump(QStringLiteral("template.json"))).value("visible").toBool(),
                 true);
        QCOMPARE(tabNode(run.dump(QStringLiteral("dark.json"))).value("visible").toBool(), true);
    }

    // The catalogues the build lays out beside the library reach the ribbon.
    void ribbonInChinese()
    {
        Run run;
        QVERIFY(run.start(
            {QStringLiteral("--lang"), QStringLiteral("zh_CN"), sample("template-budget.xlsx")},
            {QStringLiteral("dump ") + run.path(QStringLiteral("ribbon.json")),
             QStringLiteral("quit")}));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject tab = tabNode(run.dump(QStringLiteral("ribbon.json")));
        QCOMPARE(tab.value("text").toString(), QStringLiteral("祖泽夫模板"));
        QStringList buttons;
        // The loop holds the array that the final toArray() returns by value, so the temporaries
        // earlier in the chain may be destroyed before the first pass.
        for (const QJsonValue& b :
             tab.value("children").toArray().first().toObject().value("children").toArray())
            buttons << b.toObject().value("text").toString();
        QCOMPARE(buttons, (QStringList{"授权管理", "分享模板", "反馈"}));
    }

    void dormantInOtherPrograms_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QStringList>("acceptArgs");
        // Without numbers the probe passes five zeros to AcceptHostMessage. It parses with base 0,
        // so the last row can give its limits in hex: 0xffffffff is the largest 32-bit value. That
        // row also shows that the name must match in case.
        QTest::newRow("sheetapp") << "sheetapp" << true << QStringList{};
        QTest::newRow("other program") << "docapp" << false << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("letter case")
            << "SheetApp" << false << QStringList{"0xffffffff", "0", "7", "0", "0x80000000"};
    }

    void dormantInOtherPrograms()
    {
        QFETCH(QString, appName);
        QFETCH(bool, registered);
        QFETCH(QStringList, acceptArgs);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QTemporaryDir config;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TMPLHOST_LOADPROBE), QStringList{appName, kLibrary} + acceptArgs);
        // Waiting for the start separately lets a probe that cannot be launched report its own
        // error string.
        QVERIFY2(p.waitForStarted(10000), qPrintable(p.errorString()));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        // Checked before the registration, since a library that failed to load would also be
        // unregistered and so satisfy the rows that expect false.
        QVERIFY2(out.value("loaded").toBool(), qPrintable(out.value("error").toString()));
        QCOMPARE(out.value("registered").toArray().contains(QStringLiteral("TmplHostService")),
                 registered);
        // The result is 100 in every row, whatever the program name or numbers. If the function
        // did not resolve, the key is absent and toInt() gives 0, which fails.
        QCOMPARE(out.value("accept").toInt(), 100);
    }
};

// No GUI application is needed in this process: the windows belong to the child processes, and
// QImage can load a file without one.
QTEST_GUILESS_MAIN(TestE2eTab)
#include "tst_e2e_tab.moc"
