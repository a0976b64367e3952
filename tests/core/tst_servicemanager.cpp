// The plug-in's spine: library entry, the registered service manager and its
// translation.

#include "core/kmodulepath.h"
#include "core/kmoduletranslation.h"
#include "ribbon/kzuzevareduradtabservice.h"
#include "servicemanager/kpluginentry.h"
#include "servicemanager/kservicemanager.h"

#include "kapplication.h"
#include "kapptranslators.h"
#include "zeostartup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace tmplhost;

namespace
{

// Drives the plug-in's service manager through registration, start, shutdown and re-creation, and
// checks the translation files and the library entry around it. The tests share process-wide
// state: the manager instance, the module path, the application name and the translator's
// language. After each test cleanup() drops the manager and restores the name, but leaves path and
// language alone. Tests that load translations therefore set the module path first, because the
// translation folder is derived from it.
const QString kName = QStringLiteral("TmplHostService");

// Deferred deletions normally wait for the event loop, which these tests don't run. Naming the
// event type makes Qt deliver them here, and the null receiver covers every object of this thread.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Dropping the instance leaves the object itself queued for deletion, so the queue is flushed too.
// Otherwise the old manager would still be alive in the next test.
void dropManager()
{
    KServiceManager::destroyInstance();
    flushDeletes();
}

} // namespace

// Qt Test calls the private slots in order of declaration. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once per row.
class TestServiceManager : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Runs after each data row as well, and also after a failed check, so a test may return
        // early without leaving its manager behind.
        dropManager();
        QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    }

    void registersWithItsSlots()
    {
        KServiceManager* manager = KServiceManager::instance();
        QCOMPARE(KServiceManager::instance(), manager);
        QCOMPARE(KApplication::pluginInstanceObject(kName), manager);
        QCOMPARE(manager->parent(), QCoreApplication::instance());

        const QMetaObject* mo = manager->metaObject();
        QCOMPARE(mo->className(), "tmplhost::KServiceManager");
        // The host finds these by index; the app chooser and its card came later, last.
        const QByteArray expected[] = {"init()",
                                       "uninit()",
                                       "onAppQuit()",
                                       "loadJsFile(QString)",
                                       "openAppChooser(QString)",
                                       "choosePackage(QString)"};
        // The offset skips the methods inherited from QObject. The count also includes signals,
        // which moc places before slots, so adding one signal would shift each slot index by one.
        QCOMPARE(mo->methodCount() - mo->methodOffset(), int(std::size(expected)));
        for (int i = 0; i < int(std::size(expected)); ++i) {
            const QMetaMethod m = mo->method(mo->methodOffset() + i);
            // Signatures are compared in normalized form, where a const QString& parameter reads
            // as QString.
            QCOMPARE(m.methodSignature(), expected[i]);
            QCOMPARE(m.methodType(), QMetaMethod::Slot);
            QCOMPARE(m.access(), QMetaMethod::Public);
        }

        // The host calls init() by name; the tab service exists before that.
        QCOMPARE(manager->services().size(), 1);
        QVERIFY(qobject_cast<KZuzevAreduradTabService*>(manager->services().first()));
        bool ok = false;
        // The result of invokeMethod tells that the slot was found and called, while ok carries
        // the slot's own answer. It starts as false so that a missing answer fails.
        QVERIFY(QMetaObject::invokeMethod(manager, "init", Q_RETURN_ARG(bool, ok)));
        QVERIFY(ok);
        // No guard against a second init().
        QVERIFY(QMetaObject::invokeMethod(manager, "init", Q_RETURN_ARG(bool, ok)));
        QVERIFY(ok);
    }

    void endsOnce_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("uninit, then quit") << QByteArray("uninit") << QByteArray("onAppQuit");
        QTest::newRow("quit, then uninit") << QByteArray("onAppQuit") << QByteArray("uninit");
        QTest::newRow("uninit twice") << QByteArray("uninit") << QByteArray("uninit");
    }

    void endsOnce()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        // A QPointer turns null when its object is destroyed, so it can tell "no longer the
        // instance" from "really gone".
        QPointer<KServiceManager> manager = KServiceManager::instance();
        QSignalSpy destroyed(manager.data(), &QObject::destroyed);

        QVERIFY(QMetaObject::invokeMethod(manager, first.constData()));
        // The pointer is cleared at once, the object goes on a later turn.
        QVERIFY(!KServiceManager::existingInstance());
        QVERIFY(manager);
        // The second call reaches an object that is already waiting for deletion. It must neither
        // fail nor cause a second destruction.
        QVERIFY(QMetaObject::invokeMethod(manager, second.constData()));
        flushDeletes();

        QVERIFY(!manager);
        QCOMPARE(destroyed.count(), 1);
        QVERIFY(!KApplication::pluginInstanceObject(kName));
    }

    // A late instance() (for example from a page's request) builds a new manager; the
    // old one's queued deletion must not take the new one's registration along.
    void lateManagerKeepsItsRegistration()
    {
        setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));
        KServiceManager* old = KServiceManager::instance();
        KServiceManager::destroyInstance();
        KServiceManager* fresh = KServiceManager::instance();
        // Both objects exist at this point, since the old one still waits for its deletion, so
        // their addresses can't coincide.
        QVERIFY(fresh != old);
        // Runs the old manager's destructor after the new one has registered under the same name,
        // which is the order under test.
        flushDeletes();

        QCOMPARE(KApplication::pluginInstanceObject(kName), fresh);
        QVERIFY(
            !KCoreApplication::translator()->installedFiles(moduleTranslationFolder()).isEmpty());
    }

    void translationFolderBesideTheLibrary()
    {
        setModulePath(QStringLiteral("/opt/suite/plugins/tmplhost"));
        // The trailing slash belongs to the result, so a file name can be appended directly.
        QCOMPARE(moduleTranslationFolder(), QStringLiteral("/opt/suite/plugins/tmplhost/mui/"));
        QCOMPARE(moduleTranslationFiles(), QStringList{QStringLiteral("tmplhost.qm")});
    }

    void translationsInstalled_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << QStringLiteral("祖泽夫模板");
        // The English caption equals the source text, so this row would read the same without a
        // translation. The count of installed files is what shows that one was loaded.
        QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("Zuzev Aredurad");
    }

    void translationsInstalled()
    {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        krt::KAppTranslators* translators = KCoreApplication::translator();
        QVERIFY(translators);
        const QString before = translators->language();
        translators->setLanguage(language);
        setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));

        installModuleTranslation();
        QCOMPARE(translators->installedFiles(moduleTranslationFolder()).size(), 1);
        QCOMPARE(
            QCoreApplication::translate("tmplhost::KZuzevAreduradTabCommand", "Zuzev Aredurad"),
            caption);
        uninstallModuleTranslation();
        // With the file removed, translate() falls back to the source text.
        QCOMPARE(
            QCoreApplication::translate("tmplhost::KZuzevAreduradTabCommand", "Zuzev Aredurad"),
            QStringLiteral("Zuzev Aredurad"));
        translators->setLanguage(before);
    }

    void everyButtonTextTranslated_data()
    {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        const char* texts[][2] = {
            {"tmplhost::KZuzevAreduradTabCommand", "Zuzev Aredurad"},
            {"tmplhost::KAuthorizeCommand", "Authorize Management"},
            {"tmplhost::KAuthorizeCommand",
             "Used to manage related authority authorization, which can be closed at any time."},
            {"tmplhost::KShareCommand", "Share Template"},
            {"tmplhost::KShareCommand", "The template download link can be sent to others."},
            {"tmplhost::KFeedBackCommand", "Feedback"},
            {"tmplhost::KFeedBackCommand", "Feedback on problems encountered."},
        };
        // The source text doubles as the row name, so a failure names the untranslated string.
        for (const auto& t : texts)
            QTest::newRow(t[1]) << QByteArray(t[0]) << QByteArray(t[1]);
    }

    void everyButtonTextTranslated()
    {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        krt::KAppTranslators* translators = KCoreApplication::translator();
        const QString before = translators->language();
        translators->setLanguage(QStringLiteral("zh_CN"));
        setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));
        installModuleTranslation();
        const QString zh = QCoreApplication::translate(context.constData(), source.constData());
        // File and language are undone before the checks, because a failing QVERIFY leaves the
        // function at once.
        uninstallModuleTranslation();
        translators->setLanguage(before);
        // translate() returns the source text when it finds no entry, so equality means a missing
        // translation.
        QVERIFY2(zh != QString::fromUtf8(source), "no zh_CN translation");
        QVERIFY(!zh.isEmpty());
    }

    void missingTranslationIsHarmless()
    {
        setModulePath(QDir::tempPath() + QStringLiteral("/tmplhost-no-such-folder"));
        installModuleTranslation();
        QCOMPARE(QCoreApplication::translate("tmplhost::KShareCommand", "Share Template"),
                 QStringLiteral("Share Template"));
        // Uninstalling must also cope with an installation that found nothing.
        uninstallModuleTranslation();
    }

    void entryWakesOnlyInTheSpreadsheet_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<bool>("wakes");
        QTest::newRow("sheetapp") << QStringLiteral("sheetapp") << true;
        // The name has to match exactly: neither another letter case nor a longer name with the
        // same beginning wakes the plug-in.
        QTest::newRow("letter case") << QStringLiteral("SheetApp") << false;
        QTest::newRow("longer") << QStringLiteral("sheetapp2") << false;
        QTest::newRow("other") << QStringLiteral("docapp") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void entryWakesOnlyInTheSpreadsheet()
    {
        QFETCH(QString, appName);
        QFETCH(bool, wakes);
        // Starts from an empty path, so the later comparison shows whether the entry has set it.
        setModulePath(QString());
        QCoreApplication::setApplicationName(appName);
        const int coBefore = zeo::coInitializeCount();

        // An address inside this test program stands for the library.
        static const int anchor = 0;
        // A static variable lies in the image of this executable, unlike one on the stack. That is
        // why the expected module path is the application's own folder.
        QVERIFY(libraryEntry(&anchor, DLL_PROCESS_ATTACH, nullptr));
        // The COM count rises by one in every row, even where the plug-in stays asleep, and
        // detaching must take it back.
        QCOMPARE(zeo::coInitializeCount(), coBefore + 1);
        QCOMPARE(KApplication::pluginInstanceObject(kName) != nullptr, wakes);
        QCOMPARE(modulePath(), wakes ? QCoreApplication::applicationDirPath() : QString());

        QVERIFY(libraryEntry(&anchor, DLL_PROCESS_DETACH, nullptr));
        QCOMPARE(zeo::coInitializeCount(), coBefore);
    }
};

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    // Set here because cleanup() first runs after the first test.
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    TestServiceManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicemanager.moc"
