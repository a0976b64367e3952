// sheetapp with the plug-in, started from a remembered sign-in against the simulator:
// the plug-in asks the grant service for the user's grants at start, the Authorize
// button shows while the user-information grant is there, and a logout hides it.

#include "servicesim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// The "visible" of the first node shown as text, anywhere in the dump; -1 when none.
int visibleOf(const QJsonArray& nodes, const QString& text)
{
    for (const QJsonValue& v : nodes) {
        const QJsonObject node = v.toObject();
        if (node.value("text").toString() == text)
            return node.value("visible").toBool() ? 1 : 0;
        const int inner = visibleOf(node.value("children").toArray(), text);
        if (inner >= 0)
            return inner;
    }
    return -1;
}

QJsonArray readDump(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

} // namespace

class TestAccountPlugin : public QObject
{
    Q_OBJECT

private slots:
    void rememberedSignInReachesThePlugin()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ServiceSim::Options options;
        options.credentials = {"e2e-cloud-id", "e2e-cloud-secret", "e2e-open-id",
                               "e2e-open-secret"};
        ServiceSim sim(options);
        QVERIFY(sim.start(0));
        sim.setGrants("10001", "AK31415926BDFHJM", {"scope.userInfo"});
        const std::string sid = sim.signIn("10001", "demo10001");
        QVERIFY(!sid.empty());

        QDir().mkpath(dir.filePath("config/sheetapp"));
        const QString ini = dir.filePath("config/sheetapp/sheetapp.ini");
        {
            QSettings s(ini, QSettings::IniFormat);
            const QString base = QString::fromStdString(sim.baseUrl());
            for (const char* key : {"domains/openmob", "domains/openapi", "domains/account"})
                s.setValue(key, base);
            s.setValue("credentials/account_access_id", "e2e-cloud-id");
            s.setValue("credentials/account_secret_key", "e2e-cloud-secret");
            s.setValue("credentials/openplat_access_id", "e2e-open-id");
            s.setValue("credentials/openplat_secret_key", "e2e-open-secret");
            s.setValue("account/user_id", "10001");
            s.setValue("account/nickname", "Lin Yue");
            s.setValue("account/session_id", QString::fromStdString(sid));
        }
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);

        QFile script(dir.filePath("script.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("open %1\nwait 1500\ndump %2\nlogout\nwait 300\ndump %3\nquit\n")
                .arg(QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx"),
                     dir.filePath("in.json"), dir.filePath("out.json"))
                .toUtf8());
        script.close();

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(SHEETAPP_BIN,
                {"--plugins", TMPLHOST_BINARY_DIR "/plugins", "--script", script.fileName()});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY(!err.contains(QString::fromStdString(sid)));

        // The grant query went out for the remembered user, as a JSON number.
        bool queried = false;
        for (const auto& r : sim.requests("/app/empower"))
            queried = queried || (r.method == "POST" && r.signature.ok &&
                                  r.body.find("\"userid\":10001") != std::string::npos);
        QVERIFY(queried);
        QCOMPARE(visibleOf(readDump(dir.filePath("in.json")), "Authorize Management"), 1);
        QCOMPARE(visibleOf(readDump(dir.filePath("out.json")), "Authorize Management"), 0);
        // The logout ended the session at the service and forgot it here.
        QVERIFY(sim.userOfSession(sid).empty());
        QSettings after(ini, QSettings::IniFormat);
        QVERIFY(!after.contains("account/session_id"));
    }
};

QTEST_GUILESS_MAIN(TestAccountPlugin)
#include "tst_accountplugin.moc"
