// sheetapp with the real plug-in: the "openapp" step and the Add-in apps entry reach
// the plug-in's openAppChooser, whose chooser asks servicesim for the app's session and
// packages with the signed-in user's session.

#include "authtestsupport.h"
#include "khostconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Each test runs sheetapp as a child process with a script of steps, then judges it by exit code,
// printed output and, for the chooser, the requests that reached the simulator. The simulator and
// the account settings are prepared once in initTestCase, before any child starts.
class TestLaunchSheetapp : public QObject
{
    Q_OBJECT

    struct Run {
        int exitCode = -1;
        QString out;
    };

    // Writes the steps to a temporary script, runs the program on the sample workbook and blocks
    // until it ends. The script's folder lives until this function returns, which is after the
    // child has finished.
    Run sheetapp(const QStringList& args, const QByteArray& steps)
    {
        QTemporaryDir dir;
        QFile script(dir.filePath("steps.txt"));
        script.open(QIODevice::WriteOnly);
        script.write(steps);
        // Closing flushes the steps to disk before the child reads them.
        script.close();
        QProcess p;
        // Error output joins normal output, so one string holds whatever message a test looks for.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp"),
                args + QStringList{
                           "--script", script.fileName(),
                           QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx")});
        Run r;
        // A child still running after 45 seconds is killed. The second wait collects it, so its
        // exit status is known below.
        if (!p.waitForFinished(45000)) {
            p.kill();
            p.waitForFinished();
        }
        // A crashed or killed child counts as -1, which keeps it apart from a clean exit with 0.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAll());
        return r;
    }

    std::unique_ptr<ServiceSim> m_sim;
    // Kept so that the cookie sent by the child can be compared with the session issued here.
    std::string m_session;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        m_sim = authtest::startSim();
        QVERIFY(m_sim);
        m_session = m_sim->signIn("10001", "demo10001");
        QVERIFY(!m_session.empty());
        // sheetapp starts with this user signed in.
        KHostConfig::setValue("sheetapp.ini", "account/user_id", "10001");
        KHostConfig::setValue("sheetapp.ini", "account/nickname", "Lin Yue");
        KHostConfig::setValue("sheetapp.ini", "account/session_id",
                              QString::fromStdString(m_session));
    }

    void cleanupTestCase()
    {
        // Blanks the stored session, which belongs to the simulator about to be destroyed.
        KHostConfig::setValue("sheetapp.ini", "account/session_id", QString());
        m_sim.reset();
    }

    void openappStepOpensTheChooser()
    {
        // Drops earlier requests, so the /app/info request found below must come from this run.
        m_sim->clearRequests();
        // The second wait leaves time for the chooser's request to reach the simulator before the
        // dump and the quit.
        const Run r = sheetapp({"--plugins", QStringLiteral(TMPLHOST_BINARY_DIR "/plugins")},
                               "wait 1500\nopenapp app_url\nwait 2500\ndump " +
                                   m_dir.filePath("ribbon.json").toUtf8() + "\nquit\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        const auto info = m_sim->lastRequest("/app/info");
        QVERIFY2(info, qPrintable(r.out));
        QCOMPARE(info->queryValue("appid"), std::string("app_url"));
        const std::string cookie = info->header("Cookie");
        // rfind with position 0 is a prefix test: the cookie must begin with this session,
        // directly followed by the app_ticket key. The ticket's value is left open.
        QVERIFY2(cookie.rfind("qel_sid=" + m_session + ";app_ticket=", 0) == 0, cookie.c_str());
        QCOMPARE(info->status, 200);

        // The Add-in apps entry is on the Home tab, in its Apps group.
        QFile f(m_dir.filePath("ribbon.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray tabs = QJsonDocument::fromJson(f.readAll()).array();
        QStringList ids;
        // Walks from the first tab to its groups and then to their buttons. Missing keys give
        // empty arrays, so an unexpected dump ends as a failed check with the collected ids
        // printed.
        for (const QJsonValue& group : tabs.at(0).toObject().value("children").toArray())
            for (const QJsonValue& button : group.toObject().value("children").toArray())
                ids << button.toObject().value("id").toString();
        QVERIFY2(ids.contains("openAddinApp"), qPrintable(ids.join(',')));
    }

    // The rows leave out the quit step, which the test appends to each script.
    void openappStepFails_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("steps");
        QTest::addColumn<QString>("message");
        QTest::newRow("no plug-in")
            << QStringList{"--no-plugins"} << QByteArray("openapp app_url\n")
            << "no plug-in registered TmplHostService";
        QTest::newRow("empty app id") << QStringList{"--plugins", TMPLHOST_BINARY_DIR "/plugins"}
                                      << QByteArray("wait 500\nopenapp \"\"\n")
                                      << "the plug-in did not open the chooser for \"\"";
    }
    void openappStepFails()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, steps);
        QFETCH(QString, message);
        const Run r = sheetapp(args, steps + "quit\n");
        // A crash would also give a non-zero code, so the message check that follows is what ties
        // the failure to the expected step.
        QVERIFY2(r.exitCode != 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(message), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestLaunchSheetapp)
#include "tst_launch_sheetapp.moc"
