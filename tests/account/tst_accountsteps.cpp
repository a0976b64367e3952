// sheetapp's sign-in steps and its remembered sign-in, with the simulator as the
// sign-in service: "logout" ends a remembered session there and here; "login" checks
// its user id; a sign-in file others can read is warned about without showing it.

#include "khostconfig.h"
#include "servicesim.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Each test writes a settings file, runs sheetapp as a separate process on a short script, then
// looks at the exit code, the error output, the file and the simulator's sessions. The program
// learns the simulator's address and the remembered session only from that file.
class TestAccountSteps : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<ServiceSim> sim;

    // Has to match where the program looks: run() sets XDG_CONFIG_HOME to the "config" directory
    // that this path starts with.
    QString ini() const { return dir.filePath("config/sheetapp/sheetapp.ini"); }
    // Starts from an empty file each time, so nothing carries over between tests. An empty session
    // id leaves out all three account keys, meaning that nobody is remembered.
    void writeIni(const QString& sessionId)
    {
        QDir().mkpath(dir.filePath("config/sheetapp"));
        QSettings s(ini(), QSettings::IniFormat);
        s.clear();
        s.setValue("domains/account", QString::fromStdString(sim->baseUrl()));
        if (!sessionId.isEmpty()) {
            s.setValue("account/user_id", "10001");
            s.setValue("account/nickname", "Lin Yue");
            s.setValue("account/session_id", sessionId);
        }
        // Writes the file now; otherwise the destructor would write it after the permissions had
        // been set.
        s.sync();
        QFile::setPermissions(ini(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Returns the program's exit code, or -1 when it crashed or ran past 30 seconds. After a
    // timeout err is left as it was.
    int run(const QString& script, QString* err)
    {
        QFile f(dir.filePath("script.txt"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(script.toUtf8());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(SHEETAPP_BIN, {"--no-plugins", "--script", f.fileName()});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(2000);
            return -1;
        }
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        // After a crash exitCode() means nothing, so it is not passed on.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        sim = std::make_unique<ServiceSim>();
        QVERIFY(sim->start(0));
    }

    void logoutEndsRememberedSession()
    {
        const std::string sid = sim->signIn("10001", "demo10001");
        QVERIFY(!sid.empty());
        writeIni(QString::fromStdString(sid));
        QString err;
        // The wait step keeps the program alive long enough for the sign-out request to go out
        // before it quits.
        QCOMPARE(run("logout\nwait 300\nquit\n", &err), 0);
        QVERIFY2(sim->userOfSession(sid).empty(), qPrintable(err));
        QSettings s(ini(), QSettings::IniFormat);
        QVERIFY(!s.contains("account/user_id"));
        QVERIFY(!s.contains("account/session_id"));
        QVERIFY(!err.contains(QString::fromStdString(sid)));
    }

    // Exit code 0 means the steps ran, 1 that a step failed and 2 that the script was rejected.
    // "login abc" is well formed, so it fails only when the step runs.
    void loginSteps_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("why");
        QTest::newRow("in and out") << "login 10002 \"Chen Hao\"\nlogout\nlogin 10001\nquit\n"
                                    << 0 << "";
        QTest::newRow("not an id") << "login abc\nquit\n" << 1 << "decimal digits";
        // Checked when the script is read: the program does not start.
        QTest::newRow("no id") << "login\nquit\n" << 2 << "";
    }
    void loginSteps()
    {
        QFETCH(QString, script);
        QFETCH(int, code);
        QFETCH(QString, why);
        // Nobody is remembered at the start, so a user id found afterwards could only come from
        // the script.
        writeIni(QString());
        QString err;
        QCOMPARE(run(script, &err), code);
        QVERIFY2(err.contains(why), qPrintable(err));
        // A scripted sign-in is not remembered.
        QSettings s(ini(), QSettings::IniFormat);
        QVERIFY(!s.contains("account/user_id"));
    }

    void readableSignInFileIsWarnedAbout()
    {
        const std::string sid = sim->signIn("10002", "demo10002");
        writeIni(QString::fromStdString(sid));
        // Comes after writeIni(), which leaves the file to its owner alone. The script only quits,
        // so the warning has to come without any sign-in step.
        QFile::setPermissions(ini(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                         QFile::ReadOther);
        QString err;
        QCOMPARE(run("quit\n", &err), 0);
        QVERIFY2(err.contains("can be read by other users"), qPrintable(err));
        QVERIFY(!err.contains(QString::fromStdString(sid)));
    }
};

QTEST_GUILESS_MAIN(TestAccountSteps)
#include "tst_accountsteps.moc"
