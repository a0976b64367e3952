// sheetapp as a program: start-up, the ready line, screenshots, script steps and what
// it says about bad input. Runs without plug-ins; the plug-in's own end-to-end tests
// drive it with the plug-in loaded.

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "xlsxfixture.h"

namespace
{

// Starts sheetapp as a separate process and judges it from outside, by its exit code, its standard
// error and the pictures and JSON files it leaves. Most tests go through run(), which writes the
// script file, has prepare() set environment and folder, waits for the end and returns a Run.
// Tests that need raw bytes in names or a script in another folder build their own process and
// call prepare() themselves. The processes share one temporary folder, filled by initTestCase(),
// for workbooks, output and settings, so a test that writes settings removes them before its
// checks.
struct Run {
    // Stays -1 as well when the process crashed or had to be killed, so it cannot be mistaken for
    // success.
    int exitCode = -1;
    // False when the process did not end by itself within the time run() gives it.
    bool finished = false;
    QString err;
};

} // namespace

class TestSheetApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readyScreenshotAndQuitAfter();
    void scriptSteps();
    void failingSteps_data();
    void failingSteps();
    void badInputIsReportedAndStartGoesOn();
    void fileNamesThatAreNotUtf8Open();
    void controlBytesOfNamesAreEscaped();
    void skinFromSettings();
    void relativePathsOfAScript();
    void hostTextsInChinese_data();
    void hostTextsInChinese();

private:
    // A null script, the default, means that no --script option is passed at all; such a run has
    // to end by another option or by an error.
    Run run(const QStringList& args, const QString& script = QString());
    // A host process of the test's own: offscreen, its own settings, in the test's folder.
    void prepare(QProcess& p) const;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Removed together with its content when the test object goes.
    QTemporaryDir m_dir;
};

void TestSheetApp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A null id gives a workbook without docProps/custom.xml, which later tests see reported by
    // name.
    QVERIFY(XlsxFixture::writeWithTemplateId(path("a.xlsx"), QString()));
    // The space in the name is there for the quoting in scriptSteps().
    QVERIFY(XlsxFixture::writeWithTemplateId(path("b c.xlsx"), QStringLiteral("20230817")));
    QFile notZip(path("notzip.xlsx"));
    QVERIFY(notZip.open(QIODevice::WriteOnly));
    // Plain text under an .xlsx name, for the tests that expect "not a zip".
    notZip.write("Item;Amount\n");
}

void TestSheetApp::prepare(QProcess& p) const
{
    // Starts from the test's own environment, so that paths and library settings stay, and changes
    // just two variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program draw its windows and take screenshots without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Settings are then read from config/ in the test's folder and not from those of whoever runs
    // the test.
    env.insert("XDG_CONFIG_HOME", path("config"));
    p.setProcessEnvironment(env);
    // Relative names in scripts and options, such as a.xlsx or dark.png, are looked up and written
    // here.
    p.setWorkingDirectory(m_dir.path());
}

Run TestSheetApp::run(const QStringList& args, const QString& script)
{
    QStringList all = args;
    // Tests for null and not for empty: an empty string that is not null would still be written
    // and passed as a script.
    if (!script.isNull()) {
        // The same name each time, overwritten by each run; the expected messages quote it, as in
        // "script.txt:2".
        QFile f(path("script.txt"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(script.toUtf8());
        // Closed before the process starts, so that the whole text has reached the file.
        f.close();
        all << "--script" << f.fileName();
    }
    QProcess p;
    prepare(p);
    p.start(SHEETAPP_BIN, all);
    Run r;
    r.finished = p.waitForFinished(30000);
    if (!r.finished)
        p.kill();
    // After a kill this waits for the process to be gone, so that the exit status below is
    // settled. When it has ended already, this returns at once.
    p.waitForFinished(2000);
    // An exit code means something only after a normal exit; a crash or a kill becomes -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

void TestSheetApp::readyScreenshotAndQuitAfter()
{
    const QString shot = path("ready.png");
    // There is no script to say quit, so --quit-after ends the run after a second and a half.
    const Run r =
        run({"--no-plugins", "--screenshot", shot, "--quit-after", "1500", path("a.xlsx")});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    // Exactly one, so a ready line printed twice fails as well as a missing one.
    QCOMPARE(r.err.count("sheetapp: ready\n"), 1);
    QImage image(shot);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 800 && image.height() >= 500);

    // With a script, the picture waits for it: here a dark skin it switches to.
    const QString after = path("after-script.png");
    // The script has no quit step either; the timer leaves it three seconds to switch the skin and
    // have the picture taken.
    const Run scripted =
        run({"--no-plugins", "--screenshot", after, "--quit-after", "3000", path("a.xlsx")},
            "skin midnight_dark\nwait 20\n");
    QCOMPARE(scripted.exitCode, 0);
    const QImage dark(after);
    QVERIFY(!dark.isNull());
    // Samples one pixel at the middle of the lower edge, five rows up. qGray() runs from 0 for
    // black to 255 for white, so under 110 is dark.
    QVERIFY(qGray(dark.pixel(dark.width() / 2, dark.height() - 5)) < 110);
}

void TestSheetApp::scriptSteps()
{
    // Commands are triggered both by caption ("Close") and by id (skin_midnight_dark). Closing
    // a.xlsx leaves "b c.xlsx" open for the last steps, and quit ends the run.
    const Run r = run({"--no-plugins"}, QStringLiteral(R"(# a comment, then the steps
open a.xlsx
open "b c.xlsx"   # quoted: the name has a space
activate a.xlsx
trigger "Close"
dump ribbon.json
trigger skin_midnight_dark
wait 20
screenshot dark.png
move "b c.xlsx"
activate "b c.xlsx"
quit
)"));
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(!QImage(path("dark.png")).isNull());
    // Dark skin: the window background in the screenshot is dark.
    const QImage dark(path("dark.png"));
    QVERIFY(qGray(dark.pixel(dark.width() / 2, dark.height() - 5)) < 110);

    QFile f(path("ribbon.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The dump is an array of tabs whose children are groups, whose children in turn are buttons.
    const QJsonArray tabs = QJsonDocument::fromJson(f.readAll()).array();
    QVERIFY(tabs.size() >= 2);
    const QJsonObject home = tabs.at(0).toObject();
    QCOMPARE(home.value("text").toString(), QStringLiteral("Home"));
    QCOMPARE(home.value("id").toString(), QStringLiteral("home"));
    QCOMPARE(home.value("visible").toBool(), true);
    // Goes down two levels: the first group of the Home tab, then that group's buttons.
    const QJsonArray buttons =
        home.value("children").toArray().at(0).toObject().value("children").toArray();
    QCOMPARE(buttons.at(0).toObject().value("id").toString(), QStringLiteral("open"));
    QCOMPARE(buttons.at(1).toObject().value("text").toString(), QStringLiteral("Close"));
    // keys() comes sorted, so the expected list is in alphabetical order. A key more or less in
    // the dump fails the comparison.
    for (const QJsonValue& t : tabs)
        QVERIFY(t.toObject().keys() == QStringList({"children", "id", "text", "visible"}));
}

void TestSheetApp::failingSteps_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    // The failing step is on the second line, after an open that works, so the message must say 2.
    // The dump behind it must not run.
    QTest::newRow("unknown step") << "open a.xlsx\nfrobnicate\ndump after.json\n"
                                  << "script.txt:2: unknown step \"frobnicate\"";
    QTest::newRow("missing argument") << "open\n"
                                      << "\"open\" takes 1 argument(s), not 0";
    QTest::newRow("bad wait") << "wait soon\n"
                              << "wait needs milliseconds";
    QTest::newRow("unterminated quote") << "open \"a.xlsx\n"
                                        << "unterminated quote";
    QTest::newRow("no such command") << "trigger nosuch\ndump after.json\n"
                                     << "script.txt:1: trigger: no command \"nosuch\"";
    QTest::newRow("unknown skin") << "skin purple\ndump after.json\n"
                                  << "unknown skin \"purple\"";
    QTest::newRow("missing workbook") << "open gone.xlsx\ndump after.json\n"
                                      << "no such file";
    QTest::newRow("not a workbook") << "open notzip.xlsx\ndump after.json\n"
                                    << "not a zip";
    // The caption trigger really closed a.xlsx: activating it fails afterwards.
    QTest::newRow("closed workbook")
        << "open a.xlsx\ntrigger \"Close\"\nactivate a.xlsx\ndump after.json\n"
        << "script.txt:3: activate: no open workbook \"a.xlsx\"";
    // No workbook is open in this script, so there is nothing to close and the command is found
    // but disabled.
    QTest::newRow("disabled command") << "trigger close\ndump after.json\n"
                                      << "command \"close\" is disabled";
}

void TestSheetApp::failingSteps()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    // A file left by an earlier row would look like a step that ran after the failure.
    QFile::remove(path("after.json"));
    const Run r = run({"--no-plugins"}, script);
    QVERIFY(r.finished);
    // Any code but 0 will do; a run that hung was caught by the check above.
    QVERIFY2(r.exitCode != 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Nothing after the failing step runs.
    QVERIFY(!QFile::exists(path("after.json")));
}

void TestSheetApp::badInputIsReportedAndStartGoesOn()
{
    // A plug-in folder with a folder lacking its library and a library that is no library.
    const QString plugins = path("plugins");
    // Each plug-in folder is expected to hold a library of its own name: empty/ lacks empty.so,
    // and broken/ has a broken.so that is just text.
    QVERIFY(QDir().mkpath(plugins + "/empty"));
    QVERIFY(QDir().mkpath(plugins + "/broken"));
    QFile broken(plugins + "/broken/broken.so");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not an ELF file");
    broken.close();
    // The bad workbook comes before the good one, so a.xlsx opens only if the start goes on after
    // the failure. The activate step fails the run if it did not.
    const Run r =
        run({"--plugins", plugins, path("notzip.xlsx"), path("a.xlsx")}, "activate a.xlsx\nquit\n");
    QVERIFY(r.finished);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains("has no empty.so; skipped"), qPrintable(r.err));
    QVERIFY2(r.err.contains("cannot load plug-in broken"), qPrintable(r.err));
    QVERIFY2(r.err.contains("notzip.xlsx: not an .xlsx workbook (not a zip archive)"),
             qPrintable(r.err));
    QCOMPARE(r.err.count("sheetapp: ready\n"), 1);
    QVERIFY2(r.err.contains("a.xlsx: no docProps/custom.xml"), qPrintable(r.err));

    // No quit step is needed: a bad option value ends the program by itself, with exit code 2.
    const Run badOption = run({"--no-plugins", "--quit-after", "soon"});
    QCOMPARE(badOption.exitCode, 2);
    QVERIFY(badOption.err.contains("--quit-after needs a number"));
    const Run badSkin = run({"--no-plugins", "--skin", "neon"});
    QCOMPARE(badSkin.exitCode, 2);
    QVERIFY(badSkin.err.contains("unknown skin \"neon\""));
}

void TestSheetApp::fileNamesThatAreNotUtf8Open()
{
    // Names are bytes: "caf\xe9.xlsx" (Latin-1) and a folder "d\xff", neither UTF-8, made
    // and passed as bytes (this process' Qt could not say them).
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QFile a(path("a.xlsx"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    // The workbook is read under its plain name and written again below through C calls, which
    // take names as bytes.
    const QByteArray workbook = a.readAll();
    QVERIFY(::mkdir((dir + "/d\xff").constData(), 0700) == 0);
    // Removed here: the temporary folder's own clean-up cannot say these names either.
    const auto removeThem = qScopeGuard([dir] {
        ::unlink((dir + "/caf\xe9.xlsx").constData());
        ::unlink((dir + "/d\xff/x.xlsx").constData());
        ::rmdir((dir + "/d\xff").constData());
    });
    // The dot and the slash after the escapes matter: a hex digit there would be read as part of
    // the escape.
    for (const QByteArray name : {QByteArray("/caf\xe9.xlsx"), QByteArray("/d\xff/x.xlsx")}) {
        FILE* f = std::fopen((dir + name).constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(workbook.constData(), 1, size_t(workbook.size()), f),
                 size_t(workbook.size()));
        std::fclose(f);
    }
    // One from the command line, one from the script's open step; each is then found
    // by its own name.
    FILE* script = std::fopen((dir + "/bytes.txt").constData(), "wb");
    QVERIFY(script);
    std::fputs("open \"d\xff/x.xlsx\"\nactivate x.xlsx\nactivate caf\xe9.xlsx\nquit\n", script);
    std::fclose(script);
    QProcess p;
    prepare(p);
    // The shell's printf makes the byte, octal 351 being 0xE9, so the name never passes through a
    // QString. The program's path arrives as $0, and exec puts the program in the shell's place,
    // so the exit code and the messages are its own.
    p.start("/bin/sh",
            {"-c", "exec \"$0\" --no-plugins --script bytes.txt \"$(printf 'caf\\351.xlsx')\"",
             SHEETAPP_BIN});
    QVERIFY(p.waitForFinished(30000));
    // Kept as bytes: decoding could change the very byte that is compared below.
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
    QVERIFY2(!err.contains("Cannot open"), err.constData());
    // Messages name the file by its own bytes.
    QVERIFY2(err.contains("caf\xe9.xlsx: no docProps/custom.xml"), err.constData());
}

void TestSheetApp::controlBytesOfNamesAreEscaped()
{
    // A name with ESC ... BEL (sets a terminal's title), a C1 byte and a Latin-1 byte: the
    // controls are written as \xHH, the Latin-1 byte stays itself.
    QProcess p;
    prepare(p);
    // In octal the name holds 033 (0x1B), 007, 233 (0x9B) and 351 (0xE9). No such file exists, so
    // the program has to print the name in its message.
    p.start("/bin/sh", {"-c",
                        "exec \"$0\" --no-plugins --quit-after 500 "
                        "\"$(printf '\\033]0;owned\\007\\233caf\\351.xlsx')\"",
                        SHEETAPP_BIN});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains("Cannot open \\x1b]0;owned\\x07\\x9bcaf\xe9.xlsx: no such file"),
             err.constData());
    // Looks through the whole output, so a second message that printed the name raw would fail as
    // well.
    QVERIFY(!err.contains('\x1b') && !err.contains('\x07') && !err.contains('\x9b'));
}

void TestSheetApp::skinFromSettings()
{
    QVERIFY(QDir().mkpath(path("config/sheetapp")));
    // The path follows from XDG_CONFIG_HOME in prepare(): a folder and a file, both named after
    // the application.
    QFile ini(path("config/sheetapp/sheetapp.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[ui]\nskin=midnight_dark\n");
    ini.close();
    const Run dark = run({"--no-plugins", path("a.xlsx")}, "screenshot ini.png\nquit\n");
    // The command line wins over the settings.
    const Run light =
        run({"--no-plugins", "--skin", "classic", path("a.xlsx")}, "screenshot cli.png\nquit\n");
    // Removed before the checks, so that a failing one does not leave the dark skin to the tests
    // that follow.
    QFile::remove(ini.fileName());
    QCOMPARE(dark.exitCode, 0);
    QCOMPARE(light.exitCode, 0);
    const QImage a(path("ini.png")), b(path("cli.png"));
    QVERIFY(!a.isNull() && !b.isNull());
    QVERIFY(qGray(a.pixel(a.width() / 2, a.height() - 5)) < 110);
    // The gap between 110 and 160 keeps a medium grey from passing as either skin.
    QVERIFY(qGray(b.pixel(b.width() / 2, b.height() - 5)) > 160);
}

// A script in a folder of its own: what it writes lands in the working folder (as
// --screenshot's file does); a workbook it opens is found beside it when the working
// folder has none.
void TestSheetApp::relativePathsOfAScript()
{
    QVERIFY(QDir().mkpath(path("steps")));
    QVERIFY(XlsxFixture::writeWithTemplateId(path("steps/beside.xlsx"), QString()));
    QFile script(path("steps/paths.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // beside.xlsx exists only in steps/, while the process works in the folder above it.
    script.write("open beside.xlsx\nscreenshot rel-shot.png\ndump rel-ribbon.json\nquit\n");
    script.close();
    QProcess p;
    prepare(p);
    // Not through run(), which would put the script into the working folder itself, where the two
    // places could not be told apart.
    p.start(SHEETAPP_BIN, {"--no-plugins", "--script", script.fileName()});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFileInfo::exists(path("rel-shot.png")));
    QVERIFY(QFileInfo::exists(path("rel-ribbon.json")));
    // Shows that the script's own folder is used for finding workbooks and not for writing.
    QVERIFY(!QFileInfo::exists(path("steps/rel-shot.png")));
}

void TestSheetApp::hostTextsInChinese_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("darkSkin");
    // No settings in this row, so the option alone has to switch the language.
    QTest::newRow("--lang zh_CN") << QStringList{"--lang", "zh_CN"} << QByteArray() << "开始"
                                  << "午夜深色";
    QTest::newRow("ui/language") << QStringList() << QByteArray("[ui]\nlanguage=zh_CN\n") << "开始"
                                 << "午夜深色";
    // The command line wins over the settings; English has no catalogue of its own.
    QTest::newRow("--lang en_US over ui/language")
        << QStringList{"--lang", "en_US"} << QByteArray("[ui]\nlanguage=zh_CN\n") << "Home"
        << "Midnight dark";
}

void TestSheetApp::hostTextsInChinese()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, ini);
    QFETCH(QString, home);
    QFETCH(QString, darkSkin);
    QVERIFY(QDir().mkpath(path("config/sheetapp")));
    QFile settings(path("config/sheetapp/sheetapp.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Empty for the first row, which leaves a settings file without any entry.
    settings.write(ini);
    settings.close();
    // A dump left by the row before would hide a run that wrote none.
    QFile::remove(path("lang.json"));
    const Run r = run(QStringList{"--no-plugins"} + args, "dump lang.json\nquit\n");
    QFile::remove(settings.fileName());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(!r.err.contains("no translation"), qPrintable(r.err));

    QFile f(path("lang.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray tabs = QJsonDocument::fromJson(f.readAll()).array();
    QVERIFY(tabs.size() >= 2);
    QCOMPARE(tabs.at(0).toObject().value("text").toString(), home);
    // The skin buttons of the View tab show their names in the same language.
    QStringList skins;
    // The second tab's groups are walked and their captions gathered in one list, so the test does
    // not depend on which group holds the skins.
    for (const QJsonValue& group : tabs.at(1).toObject().value("children").toArray())
        for (const QJsonValue& button : group.toObject().value("children").toArray())
            skins << button.toObject().value("text").toString();
    QVERIFY2(skins.contains(darkSkin), qPrintable(skins.join(", ")));
}

// This process needs no GUI application: the windows are in the processes it starts, and QImage
// reads their pictures without one.
QTEST_GUILESS_MAIN(TestSheetApp)
#include "tst_sheetapp.moc"
