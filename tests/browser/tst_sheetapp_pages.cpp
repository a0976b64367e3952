// sheetapp with the real plug-in: --load-js opens the sample launcher, which asks for
// the workbook's task pane; the pane's page follows a skin change made by a script step.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestSheetappPages : public QObject
{
    Q_OBJECT

private slots:
    void loadJsOpensThePaneThatFollowsTheSkin()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath("steps.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("wait 5000\nskin midnight_dark\nwait 1500\nskin classic\nwait 1500\nquit\n");
        script.close();
        QProcess sheetapp;
        sheetapp.setProcessChannelMode(QProcess::MergedChannels);
        // The pages' console lines ("js" category) tell what the pane's page received.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("js=true"));
        sheetapp.setProcessEnvironment(env);
        sheetapp.start(QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp"),
                       {"--plugins", QStringLiteral(TMPLHOST_BINARY_DIR "/plugins"), "--load-js",
                        QStringLiteral(TMPLHOST_SOURCE_DIR "/samples/pages/launcher.html"),
                        "--script", script.fileName(),
                        QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx")});
        QVERIFY(sheetapp.waitForFinished(45000));
        const QString out = QString::fromUtf8(sheetapp.readAll());
        QVERIFY2(sheetapp.exitCode() == 0, qPrintable(out));
        QVERIFY2(!out.contains("no plug-in opened"), qPrintable(out));
        const QString dark =
            QStringLiteral("theme answer {\"code\":0,\"data\":{\"theme\":\"dark\"}}");
        const QString light =
            QStringLiteral("theme answer {\"code\":0,\"data\":{\"theme\":\"light\"}}");
        QVERIFY2(out.count(dark) == 1, qPrintable(out));
        QVERIFY2(out.count(light) == 1, qPrintable(out));
        QVERIFY(out.indexOf(dark) < out.indexOf(light));
    }
};

QTEST_GUILESS_MAIN(TestSheetappPages)
#include "tst_sheetapp_pages.moc"
