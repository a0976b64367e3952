// The real sheetapp with the real plug-in against servicesim: Feedback opens the
// feedback page in the host's own browser window, Share Template looks the template up
// and shows its link; the collector file has the buttons' events.

#include "servicesim.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs one user session in a child process and judges it from outside, by what it leaves behind.
// The test writes a config folder and a step script into a temporary folder, starts the program
// with them and waits for it to exit. Then it compares three traces: the requests the simulated
// service received, the event lines in the collector file and the screenshot. Values put into the
// config come back in those traces, so both sides must be changed together.
class TestE2eButtons : public QObject
{
    Q_OBJECT

private slots:
    void feedbackAndShareInSheetapp()
    {
        ServiceSim sim;
        QVERIFY(sim.start(0));
        const QByteArray base = QByteArray::fromStdString(sim.baseUrl());
        QTemporaryDir dir;
        const QString config = dir.filePath("config/sheetapp");
        QVERIFY(QDir().mkpath(config));
        const QString events = dir.filePath("events.jsonl");
        const QString shot = dir.filePath("share.png");
        auto write = [](const QString& path, const QByteArray& text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
            f.close();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        };
        // The version, channel and device_key reappear below as app_version, app_dist and
        // app_hdid, and joined by underscores at the end of rmsp.
        write(config + "/sheetapp.ini", "[collector]\nevents_file=" + events.toUtf8() +
                                            "\n[installation]\nversion=11.1.0.1\nchannel=00100\n"
                                            "device_key=abc\n[network]\nopen_urls=true\n");
        // All three addresses point at the simulator, so the feedback page and the template lookup
        // both land in its request log.
        write(config + "/plugins.ini", "[tmplhostopts]\ntemplate_service_url=" + base +
                                           "\ntemplate_store_url=" + base +
                                           "\nfeedback_url=" + base + "\n");
        const QString steps = dir.filePath("steps.txt");
        // The waits leave time for the page request and the lookup; the final quit lets the
        // process end before the timeout below.
        write(steps, "trigger \"Feedback\"\nwait 4000\ntrigger \"Share Template\"\nwait 1500\n"
                     "screenshot " +
                         shot.toUtf8() + "\nquit\n");

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("LANG", "C.UTF-8");
        // Otherwise the child would inherit a platform plug-in chosen for the test run.
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp"),
                {"--plugins", QStringLiteral(TMPLHOST_BINARY_DIR "/plugins"),
                 QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx"), "--script",
                 steps});
        QVERIFY(p.waitForFinished(90000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 p.readAllStandardError().constData());

        // The host's browser window asked for the feedback page with the installation.
        auto page = sim.lastRequest("/feedback/pc");
        QVERIFY(page);
        // This compares the raw query, so parameter order and the %20 encoding are fixed as well
        // as the values.
        QCOMPARE(QString::fromStdString(page->query),
                 "product_id=1000007&product_name=Zuzev%20Aredurad&app_type=client&app_name="
                 "sheetapp&app_version=11.1.0.1&app_dist=00100&app_hdid=abc&tofeedback=true");
        auto lookup = sim.lastRequest("/super_mb/v1/mb_id_by_script_id");
        QVERIFY(lookup);
        // Neither the config nor the script mentions this id, so it has to come from the opened
        // workbook.
        QCOMPARE(QString::fromStdString(lookup->queryValue("script_id")), "20230817");
        QCOMPARE(QString::fromStdString(lookup->queryValue("rmsp")),
                 "pc_zuzevaredurad_app_11.1.0.1_00100_abc");

        QFile f(events);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList names;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // An empty piece after the last newline parses to an empty object, whose name is empty
            // and fails the prefix check.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("name").toString().startsWith("open_tmplhost_zuzevaredurad_"))
                names << o.value("name").toString() + ":" +
                             o.value("fields").toObject().value("button_name").toString() +
                             o.value("fields").toObject().value("popup").toString();
        }
        QCOMPARE(names, QStringList({"open_tmplhost_zuzevaredurad_ribbonbtnclick:feedback",
                                     "open_tmplhost_zuzevaredurad_ribbonbtnclick:share",
                                     "open_tmplhost_zuzevaredurad_popupshow:share"}));
        QImage image(shot);
        QVERIFY(!image.isNull());
        if (!qEnvironmentVariableIsEmpty("TMPLHOST_SHOT_DIR"))
            image.save(qEnvironmentVariable("TMPLHOST_SHOT_DIR") + "/e2e-share.png");
        sim.stop();
    }
};

QTEST_GUILESS_MAIN(TestE2eButtons)
#include "tst_e2e_buttons.moc"
