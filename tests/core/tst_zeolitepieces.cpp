// The host pieces the plug-in core stands on: the usage collector, theme files and
// the plug-in settings store.

#include "kdcinfoc.h"
#include "kdrawhelper.h"
#include "khostconfig.h"
#include "kpluginssettings.h"
#include "kthemeloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// Feeds small files to the host's event collector, theme loader, draw helper and settings stores,
// and reads the outcome back through their public calls. A KThemeLoader turns theme files into
// values looked up by skin, class, property and kind, and KDrawHelper searches a stack of such
// loaders. The collector and the draw helper's stack are shared by the whole process, so tests
// detach the events file or clear the stack when done. The pipe tests run the host code under a
// watchdog thread, so a blocked open ends as a failure instead of a hang.
const QString kPluginTheme =
    QStringLiteral(TMPLHOST_SOURCE_DIR "/plugin/resources/theme/revavava.kuip");

// The file is closed when f goes out of scope, so the content is on disk before the caller uses
// the path. Opening for writing alone truncates, which lets data rows reuse one name.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// Runs work and says whether it returned by itself: a watchdog opens both ends of the
// pipe after a while, which frees an open() waiting on it (a read then ends at once).
bool returnsWithoutAPeer(const QString& fifo, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false, freed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers work that finishes before this thread starts to wait, as well as
        // spurious wake-ups. A true result means work returned within five seconds and the pipe is
        // left alone.
        if (done.wait_for(lock, std::chrono::seconds(5), [&] { return finished; }))
            return;
        freed = true;
        // Opening for reading and writing gives a blocked reader or writer its missing peer, and
        // doesn't itself wait for one.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        // Released before the pause, because the main thread needs the mutex to report that work
        // has finished.
        lock.unlock();
        // Keeps both ends open long enough for the blocked open() to complete. Closing them
        // afterwards gives a reader its end of file.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(fd);
    });
    work();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    // Joining first means the watchdog no longer touches freed, so it can be read without the
    // mutex.
    watchdog.join();
    return !freed;
}

// Counts line ends, so an unfinished last line doesn't count. A file that can't be opened gives 0,
// which lets a caller poll before the file exists.
int lineCount(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
}

} // namespace

// One temporary folder serves all the tests and is removed with this object. Files stay there
// between tests, so a new test needs its own file names unless it overwrites the content.
class TestZeolitePieces : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void collectorWritesOneLinePerEvent()
    {
        KDcInfoC* c = KDcInfoC::instance();
        QVERIFY(c);
        const QString file = m_dir.filePath(QStringLiteral("events.jsonl"));
        c->setEventsFile(file);
        c->postGeneralEvent(QStringLiteral("first"), {{"k", "v"}, {"n", "ü"}}, 0, 0,
                            KDcProbability_Always, true);
        // Not immediate: written on the next turn of the event loop.
        c->postGeneralEvent(QStringLiteral("second"), {}, 0, 0, KDcProbability_Always, false);
        // Runs the event loop while it retries, which the delayed second event needs in order to
        // be written.
        QTRY_COMPARE(lineCount(file), 2);

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first.value("name").toString(), QStringLiteral("first"));
        // The comparison as hashes ignores the order of the fields, and the ü checks that
        // non-ASCII text survives the trip through the file.
        QCOMPARE(first.value("fields").toObject().toVariantHash(),
                 (QVariantHash{{"k", "v"}, {"n", QStringLiteral("ü")}}));
        QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value("fields").toObject().size(), 0);
        c->setEventsFile(QString());
    }

    void collectorReadsItsFileFromTheConfiguration()
    {
        const QString file = m_dir.filePath(QStringLiteral("configured.jsonl"));
        // Has to be stored before the collector is made anew, because the new collector is
        // expected to take its file from here.
        KHostConfig::setValue(QStringLiteral("sheetapp.ini"),
                              QStringLiteral("collector/events_file"), file);
        KDcInfoC::setEnabled(false); // drops the collector made earlier
        KDcInfoC::setEnabled(true);
        QCOMPARE(KDcInfoC::instance()->eventsFile(), file);
    }

    void collectorKeepsRecentEventsBounded()
    {
        KDcInfoC* c = KDcInfoC::instance();
        c->clearRecentEvents();
        // An event with probability None isn't recorded, even though it is posted as immediate.
        c->postGeneralEvent(QStringLiteral("dropped"), {}, 0, 0, KDcProbability_None, true);
        QVERIFY(c->recentEvents().isEmpty());
        for (int i = 0; i < KDcInfoC::recentLimit() + 5; ++i)
            c->postGeneralEvent(QStringLiteral("e%1").arg(i), {}, 0, 0, KDcProbability_Always,
                                false);
        // Delayed events are listed at once, without a turn of the event loop. Five more than the
        // limit are posted, so e0 to e4 are pushed out and e5 is the oldest left.
        QCOMPARE(c->recentEvents().size(), KDcInfoC::recentLimit());
        QCOMPARE(c->recentEvents().first().name, QStringLiteral("e5"));
        c->setEventsFile(QString());
    }

    void pluginThemeFileLooksUpPerSkin_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("prop");
        QTest::addColumn<QColor>("expected");
        const QString agree = QStringLiteral("KAuthConfirmClientWidget-Agree");
        const QString reject = QStringLiteral("KAuthConfirmClientWidget-Reject");
        QTest::newRow("light") << "classic" << reject << "background" << QColor("#FFFFFF");
        QTest::newRow("dark skin, own value")
            << "midnight_dark" << reject << "background" << QColor("#2B2D31");
        QTest::newRow("dark skin, inherited")
            << "midnight_dark" << agree << "background" << QColor("#2F6FE0");
        // Alpha is given on a scale of 0 to 255, so 153 means 60 percent opaque.
        QTest::newRow("rgba()") << "classic" << agree << "text-disable"
                                << QColor(255, 255, 255, 153);
        QTest::newRow("unknown skin uses default")
            << "ocean" << reject << "text" << QColor(36, 47, 68);
    }

    void pluginThemeFileLooksUpPerSkin()
    {
        QFETCH(QString, skin);
        QFETCH(QString, cls);
        QFETCH(QString, prop);
        QFETCH(QColor, expected);
        KThemeLoader loader;
        // The empty list applies no filter on skins, and false adds to what the loader holds
        // instead of replacing it.
        QVERIFY2(loader.setupXml(kPluginTheme, {}, false), qPrintable(loader.errorString()));
        QVariant v;
        QVERIFY(loader.lookup(skin, cls, prop, KThemeValueKind::Color, &v));
        QCOMPARE(v.value<QColor>(), expected);
    }

    void themeFontsAndHints()
    {
        KThemeLoader loader;
        QVERIFY(loader.setupXml(kPluginTheme, {}, false));
        QVariant v;
        // The kind is part of the question: "text" names a font here and a colour in the skin test
        // above.
        QVERIFY(loader.lookup("midnight_dark", "KAuthConfirmTitleBar", "text",
                              KThemeValueKind::Font, &v));
        QCOMPARE(v.value<QFont>().pixelSize(), 16);
        QVERIFY(v.value<QFont>().bold());
        QVERIFY(loader.lookup("classic", "KAuthConfirmClientWidget-Reject", "borderWidth",
                              KThemeValueKind::Hint, &v));
        QCOMPARE(v.toString(), QStringLiteral("1"));
        QVERIFY(!loader.lookup("classic", "KAuthConfirmClientWidget-Reject", "nothing",
                               KThemeValueKind::Hint, &v));
    }

    void badThemeFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not XML") << QByteArray("this is not xml");
        // The input breaks off inside open elements, after a skin and a class have already begun.
        // A loader that stored values while parsing could keep half a theme.
        QTest::newRow("cut off") << QByteArray("<kuip><skin name=\"default\"><class name=\"A\">");
        QTest::newRow("other root") << QByteArray("<theme/>");
        // Two hex digits are too few for a colour, so the whole file is refused, not just this one
        // value.
        QTest::newRow("bad colour") << QByteArray(
            "<kuip><skin name=\"default\"><class name=\"A\"><color prop=\"text\" value=\"#12\"/>"
            "</class></skin></kuip>");
        QTest::newRow("rgb out of range")
            << QByteArray("<kuip><skin name=\"default\"><class name=\"A\"><color prop=\"text\" "
                          "value=\"rgb(300, 0, 0)\"/></class></skin></kuip>");
        QTest::newRow("skin without name") << QByteArray("<kuip><skin/></kuip>");
        QTest::newRow("empty") << QByteArray();
    }

    void badThemeFilesChangeNothing()
    {
        QFETCH(QByteArray, content);
        KThemeLoader loader;
        QVERIFY(loader.setupXml(kPluginTheme, {}, false));
        const QString path = writeFile(m_dir, QStringLiteral("bad.kuip"), content);
        // Asks for replacement, the harder case: a loader that emptied itself before parsing would
        // lose the good theme. The class check below shows that the earlier content is still
        // there.
        QVERIFY(!loader.setupXml(path, {}, true));
        QVERIFY(!loader.errorString().isEmpty());
        QVERIFY(loader.hasClass("classic", "KAuthManagerTitleBar"));
        QVERIFY(!loader.setupXml(m_dir.filePath("missing.kuip"), {}, true));
    }

    void mergeReplaceAndSkinList()
    {
        const QString a =
            writeFile(m_dir, "a.kuip",
                      "<kuip><skin name=\"default\"><class name=\"A\">"
                      "<color prop=\"text\" value=\"#111111\"/></class></skin>"
                      "<skin name=\"dark\"><class name=\"A\">"
                      "<color prop=\"text\" value=\"#222222\"/></class></skin></kuip>");
        const QString b = writeFile(m_dir, "b.kuip",
                                    "<kuip><skin name=\"default\"><class name=\"B\">"
                                    "<hint prop=\"size\" value=\"3\"/></class></skin></kuip>");
        KThemeLoader loader;
        // The file holds two skins, but the list admits just "default", so "dark" must not appear
        // among the names.
        QVERIFY(loader.setupXml(a, {"default"}, false));
        QCOMPARE(loader.skinNames(), QStringList{"default"});
        QVERIFY(loader.setupXml(b, {}, false));
        // Neither file defines "classic", so both classes are found through the default skin.
        QVERIFY(loader.hasClass("classic", "A"));
        QVERIFY(loader.hasClass("classic", "B"));
        // The same file again, now with replacement: class A came from the first file and has to
        // disappear.
        QVERIFY(loader.setupXml(b, {}, true));
        QVERIFY(!loader.hasClass("classic", "A"));
    }

    void inheritanceLoopEnds()
    {
        const QString p = writeFile(m_dir, "loop.kuip",
                                    "<kuip><skin name=\"x\" inherits=\"y\"/>"
                                    "<skin name=\"y\" inherits=\"x\"/></kuip>");
        KThemeLoader loader;
        QVERIFY(loader.setupXml(p, {}, false));
        // Skin x inherits from y and y from x. The lookup has to notice that it comes back to a
        // skin already visited and report failure; following the links blindly would never return.
        QVERIFY(!loader.lookup("x", "A", "text", KThemeValueKind::Color, nullptr));
    }

    void drawHelperAsksTheNewestThemeFirst()
    {
        const QString base =
            writeFile(m_dir, "base.kuip",
                      "<kuip><skin name=\"default\"><class name=\"A\">"
                      "<color prop=\"text\" value=\"#111111\"/>"
                      "<color prop=\"border\" value=\"#333333\"/></class></skin></kuip>");
        const QString over =
            writeFile(m_dir, "over.kuip",
                      "<kuip><skin name=\"dark\"><class name=\"A\">"
                      "<color prop=\"text\" value=\"#222222\"/></class></skin></kuip>");
        auto l1 = QSharedPointer<KThemeLoader>::create();
        auto l2 = QSharedPointer<KThemeLoader>::create();
        QVERIFY(l1->setupXml(base, {}, false));
        QVERIFY(l2->setupXml(over, {}, false));
        KDrawHelper::clearSubThemes();
        KDrawHelper::addSubTheme(l1);
        KDrawHelper::addSubTheme(l2);
        // Adding the same loader again must not stack it twice, hence the size of 2.
        KDrawHelper::addSubTheme(l2);
        QCOMPARE(KDrawHelper::subThemes().size(), 2);

        QColor c;
        // Neither file has a skin of this name, yet "dark" from the second file applies to it. The
        // text colour therefore comes from the newer loader, while the border, missing there,
        // falls through to the default skin of the older one.
        KDrawHelper::setCurrentSkinName("midnight_dark");
        QVERIFY(KDrawHelper::themeColor("A", "text", &c));
        QCOMPARE(c, QColor("#222222"));
        QVERIFY(KDrawHelper::themeColor("A", "border", &c));
        QCOMPARE(c, QColor("#333333"));
        // For this skin the newer loader has nothing to offer, because it holds just "dark", so
        // the text colour comes from the older loader.
        KDrawHelper::setCurrentSkinName("classic");
        QVERIFY(KDrawHelper::themeColor("A", "text", &c));
        QCOMPARE(c, QColor("#111111"));
        QVERIFY(!KDrawHelper::themeColor("Z", "text", &c));
        KDrawHelper::clearSubThemes();
    }

    // A configuration file, or one the configuration names, that is a pipe: the host
    // neither waits for a writer nor reads it, and says so.
    void pipesAreNotOpened_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("sheetapp.ini") << "sheetapp.ini";
        QTest::newRow("plugins.ini") << "plugins.ini";
        QTest::newRow("events file") << "events";
        QTest::newRow("ca_file") << "ca";
    }

    void pipesAreNotOpened()
    {
        QFETCH(QString, which);
        // Writing to a pipe whose reader has gone raises SIGPIPE, which would end the whole test
        // program. Ignored, it becomes an ordinary write error.
        std::signal(SIGPIPE, SIG_IGN);
        const bool ini = which.endsWith(QLatin1String(".ini"));
        // The ini rows put the pipe at the path the host itself uses, while the other rows hand
        // the host a path in the temporary folder.
        const QString fifo = ini ? KHostConfig::filePath(which) : m_dir.filePath(which + ".fifo");
        // mkfifo() fails if the path exists, and earlier tests may have left a settings file
        // there.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString seen;
        const bool returned = returnsWithoutAPeer(fifo, [&] {
            if (which == QLatin1String("sheetapp.ini")) {
                auto settings = KHostConfig::open(which);
                seen =
                    settings->value(QStringLiteral("ui/skin"), QStringLiteral("unset")).toString();
                // Covers writing as well as reading. The settings object also goes out of scope
                // inside the lambda, so whatever its destructor does is timed too.
                settings->setValue(QStringLiteral("ui/skin"), QStringLiteral("classic"));
            } else if (which == QLatin1String("plugins.ini")) {
                KPluginsSettings settings;
                seen = settings.value(QStringLiteral("tmplhostopts/debug_url"), "unset").toString();
                settings.setValue(QStringLiteral("tmplhostopts/debug_url"), QStringLiteral("x"));
            } else if (which == QLatin1String("events")) {
                KDcInfoC* c = KDcInfoC::instance();
                c->setEventsFile(fifo);
                c->postGeneralEvent(QStringLiteral("e"), {}, 0, 0, KDcProbability_Always, true);
                c->setEventsFile(QString());
                // There is nothing to read back from an events file, so the expected text is set
                // by hand. This row rests on the return in time and on the pipe still being there.
                seen = QStringLiteral("unset");
            } else {
                seen = KHostConfig::certificatesFromFile(fifo).isEmpty() ? "unset" : "read";
            }
        });
        QVERIFY2(returned, "waited on a pipe");
        QCOMPARE(seen, QStringLiteral("unset"));
        // Still a pipe: nothing replaced it with a file of settings.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
        // Saving through a temporary file and a rename would swap the pipe for a regular file
        // without ever opening it, which the watchdog alone wouldn't notice.
        QVERIFY(S_ISFIFO(st.st_mode));
        // Removed so that later tests find no pipe at the settings path.
        QFile::remove(fifo);
    }

    void pluginSettingsAreOwnerOnly()
    {
        {
            // The inner block destroys the object before the file is examined, so pending changes
            // have been written by then.
            KPluginsSettings settings;
            settings.setValue(QStringLiteral("tmplhostopts/debug_url"), QStringLiteral("x"));
        }
        const QFileInfo info(KPluginsSettings::settingsFilePath());
        QVERIFY(info.exists());
        // Masks out the owner's bits and demands that no read or write bit for group or others
        // remains. Mode 0600 passes, 0644 doesn't.
        QCOMPARE(info.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // A second object has to get the value from storage, which shows that the restricted file
        // is still readable to its owner.
        KPluginsSettings again;
        QCOMPARE(again.value(QStringLiteral("tmplhostopts/debug_url")).toString(),
                 QStringLiteral("x"));
    }
};

// Creates a QCoreApplication without a display, which is enough for the event loop behind the
// collector's delayed writes.
QTEST_GUILESS_MAIN(TestZeolitePieces)
#include "tst_zeolitepieces.moc"
