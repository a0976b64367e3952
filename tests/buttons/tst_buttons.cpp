// The template tab's three buttons in real main windows with real workbooks, against
// the service simulator: the template id lookup and its request, the share pop-up with
// its pages, toast and placement, Feedback's address and where it opens, and
// Authorize Management following the user-information grant.

#include "core/kmodulepath.h"
#include "core/ktelemetry.h"
#include "opensdk/auth/kauthlistviewitem.h"
#include "opensdk/auth/kauthmanagerclientwidget.h"
#include "opensdk/auth/kauthmanagerdlg.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "ribbon/kauthorizecommand.h"
#include "ribbon/kfeedbackcommand.h"
#include "ribbon/kfetchtemplateidproxy.h"
#include "ribbon/khttprequest.h"
#include "core/kloadingprocesswidget.h"
#include "ribbon/ksharecommand.h"
#include "ribbon/ksharetemplatewidget.h"
#include "scripthost/kauthapiimpl.h"
#include "servicemanager/kservicemanager.h"

#include "kaccessiblecheck.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "kappskin.h"
#include "kcoredocumentimpl.h"
#include "kdcinfoc.h"
#include "kguistallmeter.h"
#include "khostconfig.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "kxlsxwriter.h"
#include "servicesim.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>

using namespace tmplhost;

namespace
{

// Faults, request counts and lastRequest() are all picked by this path, so a test can fail or
// count the lookup alone. The expected addresses in the tests spell the path out again, so a
// change here has to be made there too.
const char kLookupPath[] = "/super_mb/v1/mb_id_by_script_id";

using Fields = QHash<QString, QString>;

// Events of the template tab, oldest first.
QList<KDcEvent> tabEvents()
{
    // The event record is process-wide and holds whatever came in since it was last cleared, which
    // init() does before each test. The name prefix drops events from other parts, so that the
    // exact counts in the tests stay meaningful.
    QList<KDcEvent> out;
    for (const KDcEvent& e : KDcInfoC::instance()->recentEvents())
        if (e.name.startsWith(QLatin1String("open_tmplhost_zuzevaredurad_")))
            out << e;
    return out;
}

// Builds the complete field set of one tab event. The tests compare it as a whole hash, so an
// extra, missing or differently spelled field fails them. The caller's key is "button_name" for
// clicks and "popup" for a pop-up that was shown.
Fields eventFields(const QString& key, const QString& value, const QString& scriptId)
{
    return Fields{
        {"dll_ver", pluginFileVersion()}, {"plg_ver", "4"}, {key, value}, {"script_id", scriptId}};
}

// With TMPLHOST_SHOT_DIR set, a PNG of the pop-up (and, on a real X server, the
// shadow around it) for people to look at.
void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("TMPLHOST_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // The wait runs the event loop, so the window is painted before it is grabbed. It happens only
    // when shots are asked for, so timings measured around a call get longer in that case.
    QTest::qWait(150);
    QPixmap shot;
    // Window 0 is the whole screen, so this branch also gets what is drawn outside the widget.
    // With 30 pixels added on each side, a 420 by 224 pop-up gives a 480 by 284 picture. Elsewhere
    // only the widget itself can be rendered.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && w->screen())
        shot =
            w->screen()->grabWindow(0, w->x() - 30, w->y() - 30, w->width() + 60, w->height() + 60);
    else
        shot = w->grab();
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Receives what the system browser would be asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls its handler by name through the meta-object system, so this has to
    // stay a slot called "open" that takes a QUrl, matching the string given in initTestCase().
    void open(const QUrl& url) { urls << url; }
};

class TestButtons : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created and started in initTestCase() and shared by the tests that follow. What one test
    // changes in it, such as faults or requests, is undone by init(); grants are not, so a test
    // that sets them clears them itself.
    std::unique_ptr<ServiceSim> m_sim;
    KxMainWindow* m_window = nullptr;
    UrlCatcher m_systemBrowser;
    // Addresses opened by the host's own opener, as against m_systemBrowser, which gets those
    // passed to the desktop. Comparing both lists shows where an address went and that it went to
    // one place only.
    QList<QUrl> m_hostOpened;

    KxApplication* app() { return KxApplication::instance(); }
    // Reads through m_sim without a null check, so it may be called only once initTestCase() has
    // created the simulator.
    QString simBase() const { return QString::fromStdString(m_sim->baseUrl()); }

    // Opens a workbook carrying the given template id, or none for an empty string, in the shared
    // window. The buttons act on the active workbook, so the one opened last decides which id they
    // see. It does not return null: a failure to open ends the process through qFatal().
    KCoreDocument* openWorkbook(const QString& templateId)
    {
        const QString path = m_dir.filePath(
            QStringLiteral("wb-%1.xlsx").arg(templateId.isEmpty() ? "plain" : templateId));
        // The file is written once per template id and reused by later tests. For example
        // "20230817" becomes wb-20230817.xlsx, and an empty id becomes wb-plain.xlsx.
        if (!QFile::exists(path))
            samples::writeXlsx(path, samples::budgetWorkbook(templateId));
        QString error;
        KCoreDocument* doc = app()->openWorkbook(path, m_window, &error);
        if (!doc)
            qFatal("cannot open %s: %s", qPrintable(path), qPrintable(error));
        return doc;
    }

    // The pop-up of a Share click, waited for until its lookup has ended and its
    // result page is up.
    KShareTemplateWidget* shareAndWait(KShareCommand& share,
                                       QWidget* page(const KShareTemplateWidget*))
    {
        // The page is passed as a function and not as a pointer because a result page need not
        // exist yet when the click returns. The function is asked again at every poll until the
        // lookup has put that page up.
        share.onTriggered();
        KShareTemplateWidget* w = share.shareWidget();
        if (!w)
            return nullptr;
        // page(w) is tested for null before the comparison, so a page that has not been built
        // cannot count as the current one. After 10 seconds the caller gets null, which the tests
        // check with QVERIFY.
        if (!QTest::qWaitFor([&] { return w && page(w) && w->currentPage() == page(w); }, 10000))
            return nullptr;
        return w;
    }

    // Every text of the visible page fits its label or button, the ground is the pop-up's
    // own light one and its texts are not drawn light on it; saves a shot when named.
    static void checkLooks(QWidget* w, const QString& shotName)
    {
        // Handles pending layout and paint events first, since the sizes and pixels below are read
        // from the finished state. A failed check returns from this helper only: the calling test
        // is marked as failed but runs on.
        QCoreApplication::processEvents();
        const QImage image = w->grab().toImage();
        // A top-level widget is taken for the white pop-up and a child widget for the dark toast,
        // so the same helper serves both. The sample lies in the middle column close to the bottom
        // edge: (210, 221) for a 420 by 224 pop-up, clear of the texts.
        const QColor ground = w == w->window() ? QColor(Qt::white) : QColor(76, 76, 76);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 3), ground);
        for (QLabel* label : w->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(w) || label->text().isEmpty())
                continue;
            const QFontMetrics metrics(label->font());
            const QRect box = label->contentsRect();
            // A wrapped label fits if the height it needs at its present width is there. A
            // single-line label has no such height rule, so its text is measured against the
            // contents rectangle both ways.
            if (label->wordWrap())
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                         qPrintable(label->text()));
            else
                QVERIFY2(metrics.horizontalAdvance(label->text()) <= box.width() &&
                             metrics.height() <= box.height(),
                         qPrintable(label->text()));
            // Dark texts on the white pop-up, the white one on the dark toast.
            bool onToast = false;
            // The walk starts at the label itself and goes up through its parents, so a label is
            // recognised at any depth inside the toast, also when the toast itself is the widget
            // under test.
            for (QWidget* p = label; p && !onToast; p = p->parentWidget())
                onToast = p->objectName() == QLatin1String("shareToast");
            // Lightness runs from 0 to 255. Toast texts must be above 200 and the others below
            // 128, so a middle grey fails on either ground.
            const int lightness = label->palette().color(QPalette::WindowText).lightness();
            QVERIFY2(onToast ? lightness > 200 : lightness < 128, qPrintable(label->text()));
        }
        // The link field's ground, left of its text.
        for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
            if (!edit->isVisibleTo(w))
                continue;
            // The image belongs to w, so the point is converted from the field's coordinates to
            // those of w. Three pixels in from the left at half height is inside the frame but
            // before the first letter.
            const QPoint inside = edit->mapTo(w, QPoint(3, edit->height() / 2));
            QCOMPARE(image.pixelColor(inside), QColor(Qt::white));
        }
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(w) || button->text().isEmpty())
                continue;
            const QFontMetrics metrics(button->font());
            // A button needs some room beside its text, so 8 pixels are added: a text 60 wide
            // needs a button of at least 68.
            QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->text()));
        }
        if (!shotName.isEmpty())
            saveShot(w, shotName);
    }

    // These two have the plain function type that shareAndWait() takes, so a test can choose the
    // expected page with a conditional expression.
    static QWidget* sharePageOf(const KShareTemplateWidget* w) { return w->sharePage(); }
    static QWidget* exceptionPageOf(const KShareTemplateWidget* w) { return w->exceptionPage(); }
    static KAuthManagerSource authManagerSource()
    {
        return KServiceManager::instance()->authManagerSource();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));
        ServiceSim::Options options;
        // The last two values are written to the host settings just below. Both sides have to hold
        // the same pair, so change them together.
        options.credentials = {"buttons-cloud-id", "buttons-cloud-secret", "buttons-open-id",
                               "buttons-open-secret"};
        m_sim = std::make_unique<ServiceSim>(options);
        // The simulator has to be running before simBase() is used, because the domains and
        // service addresses written below are built from the address it reports.
        QVERIFY(m_sim->start(0));
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", "buttons-open-id");
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_secret_key",
                              "buttons-open-secret");
        // Installation values as the lookup and feedback addresses carry them; read once
        // per process, so they are set before any button runs.
        KHostConfig::setValue("sheetapp.ini", "installation/version", "11.1.0.1");
        KHostConfig::setValue("sheetapp.ini", "installation/channel", "00100");
        KHostConfig::setValue("sheetapp.ini", "installation/device_key", "abc");
        // Off is the resting state for all tests. Those that turn it on set it back to false at
        // their end, otherwise a later Feedback click would go to the host's opener.
        KHostConfig::setValue("sheetapp.ini", "network/open_urls", false);
        KHostConfig::setValue("sheetapp.ini", "domains/openmob", simBase());
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", simBase());
        {
            KPluginsSettings settings;
            // All three services are served by the one simulator, which is why the share link is
            // expected at simBase() + "/preview/..." and the feedback page at simBase() +
            // "/feedback/pc".
            for (const char* key : {"template_service_url", "template_store_url", "feedback_url"})
                settings.setValue(QStringLiteral("tmplhostopts/") + QLatin1String(key), simBase());
        }
        // Without these handlers a Feedback click would start a real browser on the machine
        // running the tests. Handlers are kept per scheme, so http and https each need one.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_systemBrowser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_systemBrowser, "open");
        // Returning true reports the address as opened. The lambda holds this object, and
        // m_hostOpened has to outlive any click that reaches it.
        KxApplication::setUrlOpener([this](const QUrl& url) {
            m_hostOpened << url;
            return true;
        });
        KServiceManager::instance();
        m_window = app()->createMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // The handlers point at m_systemBrowser, a member of this object, so they are taken out
        // before it is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Workbooks are closed before the window they were opened in is deleted, and the simulator
        // stops last, when no window is left to ask it anything.
        for (KCoreDocument* d : app()->workbooks())
            app()->closeWorkbook(d);
        delete m_window;
        m_sim->stop();
    }

    void init()
    {
        // Clears what the tests count: faults, requests, events and opened addresses. Exact
        // comparisons such as one event after one click depend on it. Faults without "once" stay
        // in force until they are removed here or by their id.
        m_sim->clearFaults();
        m_sim->clearRequests();
        KDcInfoC::instance()->clearRecentEvents();
        m_systemBrowser.urls.clear();
        m_hostOpened.clear();
    }

    void cleanup()
    {
        // A workbook left open could be the active one in the next test and lend the buttons its
        // template id.
        for (KCoreDocument* d : app()->workbooks())
            app()->closeWorkbook(d);
        // Objects given to deleteLater() are destroyed only when their event is handled. Doing it
        // here keeps closed pop-ups and dialogs out of the next test, where some searches go
        // through all top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- addresses and replies

    void lookupAddress_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("rmsp");
        QTest::newRow("plain") << "11.1.0.1"
                               << "00100"
                               << "abc"
                               << "pc_zuzevaredurad_app_11.1.0.1_00100_abc";
        // An empty device key still leaves its separator, so the value ends in an underscore and
        // keeps the same number of parts.
        QTest::newRow("empty key") << "11.1.0.1"
                                   << "00100"
                                   << ""
                                   << "pc_zuzevaredurad_app_11.1.0.1_00100_";
        // A raw "&" would begin a new parameter and a raw "#" would cut off the rest of the query,
        // script id included. The values are therefore percent-encoded, while the underscores
        // between them stay: "a&b=c" turns into a%26b%3Dc.
        QTest::newRow("breaking characters") << "11 beta"
                                             << "a&b=c"
                                             << "k#1"
                                             << "pc_zuzevaredurad_app_11%20beta_a%26b%3Dc_k%231";
    }

    void lookupAddress()
    {
        QFETCH(QString, version);
        QFETCH(QString, channel);
        QFETCH(QString, key);
        QFETCH(QString, rmsp);
        // The base ends in a slash and the path begins with one, yet the result has a single slash
        // there, so the join has to drop one of them.
        QCOMPARE(
            KFetchTemplateIdProxy::lookupAddressPrefix("https://mb.test/", version, channel, key),
            "https://mb.test/super_mb/v1/mb_id_by_script_id?rmsp=" + rmsp + "&script_id=");
        // The script id is encoded as well; a plain one goes out as it is.
        QVERIFY(KFetchTemplateIdProxy::lookupAddress("20230817").endsWith("&script_id=20230817"));
        // Only the end is compared, since the front carries the simulator's address. In "1 & 2#"
        // both blanks, the ampersand and the hash are encoded, which gives 1%20%26%202%23.
        QVERIFY(
            KFetchTemplateIdProxy::lookupAddress("1 & 2#").endsWith("&script_id=1%20%26%202%23"));
    }

    void feedbackAddress_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("query");
        QTest::newRow("untranslated")
            << "Zuzev Aredurad"
            << "11.1.0.1"
            << "00100"
            << "abc"
            << "product_id=1000007&product_name=Zuzev%20Aredurad&app_type=client&app_name="
               "sheetapp&app_version=11.1.0.1&app_dist=00100&app_hdid=abc&tofeedback=true";
        // The name goes out as percent-encoded UTF-8, three bytes for each of these characters:
        // the first one becomes %E7%A5%96. The blank in the version must be %20 and not a plus
        // sign.
        QTest::newRow("chinese, breaking characters")
            << QString::fromUtf8("祖泽夫") << "1.0 rc"
            << "x&y"
            << "#k"
            << "product_id=1000007&product_name=%E7%A5%96%E6%B3%BD%E5%A4%AB&app_type=client&"
               "app_name=sheetapp&app_version=1.0%20rc&app_dist=x%26y&app_hdid=%23k&"
               "tofeedback=true";
    }

    void feedbackAddress()
    {
        QFETCH(QString, product);
        QFETCH(QString, version);
        QFETCH(QString, channel);
        QFETCH(QString, key);
        QFETCH(QString, query);
        QCOMPARE(KFeedBackCommand::feedbackAddress("https://fb.test/feedback/pc", product,
                                                   "sheetapp", version, channel, key),
                 "https://fb.test/feedback/pc?" + query);
    }

    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("id");
        // The rows separate two outcomes. A reply that is not accepted gives false and leaves -1,
        // while an accepted reply whose data is no usable number gives true with the id 0.
        QTest::newRow("success") << QByteArray(R"({"result":"ok","msg":"success","data":4711})")
                                 << true << 4711;
        QTest::newRow("other msg")
            << QByteArray(R"({"result":"ok","msg":"fail","data":4711})") << false << -1;
        QTest::newRow("error") << QByteArray(R"({"result":"error","msg":"success","data":1})")
                               << false << -1;
        // A string that merely starts with digits is not read as far as it goes: "4711a" gives 0
        // and not 4711.
        QTest::newRow("not a number")
            << QByteArray(R"({"result":"ok","msg":"success","data":"4711a"})") << true << 0;
        QTest::newRow("no data") << QByteArray(R"({"result":"ok","msg":"success"})") << true << 0;
        // 1e12 does not fit a 32-bit int, whose largest value is 2147483647. It has to become 0
        // and not a wrapped-around number that looks like a real id.
        QTest::newRow("out of range")
            << QByteArray(R"({"result":"ok","msg":"success","data":1e12})") << true << 0;
        // jsoncpp throws when an object is converted to a string, so the type matters before the
        // value is compared. The expected outcome is an ordinary false.
        QTest::newRow("result not a string")
            << QByteArray(R"({"result":{"a":1},"msg":"success","data":1})") << false << -1;
        // Valid JSON whose top level is not an object. Looking up a member by name is not allowed
        // on an array in jsoncpp, so this has to be turned down before any field is read.
        QTest::newRow("array") << QByteArray(R"([{"result":"ok"}])") << false << -1;
        QTest::newRow("null") << QByteArray("null") << false << -1;
        QTest::newRow("malformed") << QByteArray("{\"result\":\"ok\",") << false << -1;
        QTest::newRow("empty") << QByteArray() << false << -1;
        // Past the parser's nesting limit jsoncpp throws: a failed lookup, not an abort.
        QTest::newRow("nested 100000 deep")
            << QByteArray(100000, '[') + QByteArray(100000, ']') << false << -1;
        // Here the outer object is well formed and only its data is nested too deeply, which shows
        // that the limit counts at any place in the reply and not just at its start.
        QTest::newRow("nested deep in the answer")
            << QByteArray(R"({"result":"ok","msg":"success","data":)") + QByteArray(5000, '[') +
                   QByteArray(5000, ']') + "}"
            << false << -1;
    }

    void parseReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, id);
        // Starts at the value that failing rows expect, so a failed parse may leave the output
        // alone but must not put a half-read id into it.
        int got = -1;
        QCOMPARE(KFetchTemplateIdProxy::parseReply(body, &got), ok);
        QCOMPARE(got, id);
    }

    // ---- the lookup against the template service

    void lookupRequestAndReplies_data()
    {
        QTest::addColumn<QString>("scriptId");
        QTest::addColumn<int>("status"); // fault status, 0 for none
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("storeId"); // after a first success with 4711
        // The last column shows what happens to the earlier id of 4711. A successful lookup
        // replaces it, even with 0, and a failed one keeps it. A caller therefore has to go by the
        // flag of the signal and not by the stored id alone.
        QTest::newRow("found") << "20230901" << 0 << false << false << true << 4712;
        QTest::newRow("offline") << "20230818" << 0 << false << false << false << 4711;
        QTest::newRow("not found") << "424242" << 0 << false << false << false << 4711;
        QTest::newRow("zero") << "20230819" << 0 << false << false << true << 0;
        QTest::newRow("not a number") << "20230820" << 0 << false << false << true << 0;
        QTest::newRow("status 500") << "20230901" << 500 << false << false << false << 4711;
        QTest::newRow("malformed") << "20230901" << 0 << true << false << false << 4711;
        QTest::newRow("connection dropped") << "20230901" << 0 << false << true << false << 4711;
    }

    void lookupRequestAndReplies()
    {
        QFETCH(QString, scriptId);
        QFETCH(int, status);
        QFETCH(bool, malformed);
        QFETCH(bool, drop);
        QFETCH(bool, ok);
        QFETCH(int, storeId);
        KFetchTemplateIdProxy proxy;
        QSignalSpy done(&proxy, &KFetchTemplateIdProxy::fetchTemplateIdFinished);
        // This first lookup puts 4711 into the proxy. Without it a failing row could not tell a
        // kept id from one that was never set.
        proxy.fetchTemplateId("20230817");
        QVERIFY(done.wait(10000));
        QCOMPARE(proxy.storeTemplateId(), 4711);
        auto first = m_sim->lastRequest(kLookupPath);
        // Stops here if no request was recorded, since the next lines read through the result.
        QVERIFY(first);
        QCOMPARE(QString::fromStdString(first->target),
                 "/super_mb/v1/mb_id_by_script_id?rmsp=pc_zuzevaredurad_app_11.1.0.1_00100_abc"
                 "&script_id=20230817");
        QCOMPARE(QString::fromStdString(first->method), "GET");

        ServiceSim::Fault fault;
        fault.path = kLookupPath;
        fault.status = status;
        fault.malformed = malformed;
        fault.drop = drop;
        // Rows without a fault add none, so they test the simulator's own answer for their script
        // id.
        if (status || malformed || drop)
            m_sim->addFault(fault);
        // Clearing the spy drops the first lookup's signal, so the size and index checks below
        // speak of the second lookup alone.
        done.clear();
        proxy.fetchTemplateId(scriptId);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][0].toBool(), ok);
        QCOMPARE(proxy.storeTemplateId(), storeId);
        // The finished request is gone.
        QVERIFY(!proxy.isFetching());
        // The request ends with a deferred deletion, so it is still a child until that event is
        // handled. Without this line the check for leftover children would look too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(proxy.findChildren<KHttpRequest*>().isEmpty());
    }

    // Hostile answers of the template service: a failed lookup, nothing sent to another
    // origin, and the window keeps running (Qt's header handling is on a network thread).
    void hostileLookupReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("302 to another origin") << 0;
        QTest::newRow("307 to another origin") << 1;
        QTest::newRow("Set-Cookie flood") << 2;
        QTest::newRow("header flood") << 3;
        QTest::newRow("gzip bomb") << 4;
        QTest::newRow("nested 100000 deep") << 5;
    }
    void hostileLookupReplies()
    {
        QFETCH(int, kind);
        ServiceSim other;
        // A second simulator stands for the other origin. Redirects lead to the lookup path on it,
        // so a client that followed one would leave a request in its record.
        QVERIFY(other.start(0));
        ServiceSim::Fault fault;
        fault.path = kLookupPath;
        if (kind <= 1) {
            fault.status = kind == 0 ? 302 : 307;
            fault.redirect = other.baseUrl() + kLookupPath;
        }
        if (kind == 2) {
            fault.headerFlood = 2000;
            fault.floodHeader = "Set-Cookie";
        }
        if (kind == 3)
            fault.headerFlood = 10000;
        // The cast comes before the shift because 4 shifted left by 30 does not fit an int. The
        // result is 4 GiB once unpacked.
        if (kind == 4)
            fault.gzipBombBytes = quint64(4) << 30;
        if (kind == 5)
            fault.deepJson = 100000;
        m_sim->addFault(fault);
        // Started before the lookup so that it covers the whole exchange on the window's thread.
        // It is read as soon as the signal has come, before the checks can add to it.
        pagefakes::GuiStallMeter meter;
        KFetchTemplateIdProxy proxy;
        QSignalSpy done(&proxy, &KFetchTemplateIdProxy::fetchTemplateIdFinished);
        proxy.fetchTemplateId("20230901");
        QVERIFY(done.wait(20000));
        const qint64 stall = meter.longestStallMs();
        QCOMPARE(done[0][0].toBool(), false);
        QVERIFY2(stall < 400, qPrintable(QString::number(stall)));
        // The whole record is checked, not just the lookup path, so a request of any kind to the
        // second origin fails the test.
        QVERIFY(other.requests().empty());
    }

    // A template service that takes the connection and never answers: the lookup's
    // request gives up after its 15 s and reports a failure, once.
    void lookupGivesUpOnASilentService()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held; // accepted and left unanswered
        // One newConnection signal may stand for several waiting sockets, hence the loop. The
        // sockets are children of the server and go with it, so the list only notes them and does
        // not own them.
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = silent.nextPendingConnection())
                held << s;
        });
        KHttpRequest request;
        QSignalSpy done(&request, &KHttpRequest::finished);
        QElapsedTimer clock;
        clock.start();
        request.get(QStringLiteral("http://127.0.0.1:%1%2?script_id=20230901")
                        .arg(silent.serverPort())
                        .arg(QLatin1String(kLookupPath)),
                    {});
        // The wait is longer than the upper bound checked below, so a late answer is reported with
        // its measured time and not just as a missing signal.
        QVERIFY(done.wait(40000));
        const qint64 took = clock.elapsed();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][0].toBool(), false);
        // Shows that the connection was really made. Had it been refused, the request would have
        // failed for another reason than the silence.
        QVERIFY(!held.isEmpty());
        // The lower bound proves that the time limit ended the request, with a second of
        // tolerance. The upper bound leaves no room for a second full attempt, which would take it
        // to 30 seconds.
        QVERIFY2(took >= 14000 && took < 30000, qPrintable(QString::number(took)));
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
    }

    void newLookupReplacesTheOneInFlight()
    {
        ServiceSim::Fault slow;
        slow.path = kLookupPath;
        slow.delayMs = 400;
        // The delay is used up by the first lookup, so the second is answered at normal speed and
        // overtakes it.
        slow.once = true;
        m_sim->addFault(slow);
        KFetchTemplateIdProxy proxy;
        QSignalSpy done(&proxy, &KFetchTemplateIdProxy::fetchTemplateIdFinished);
        proxy.fetchTemplateId("20230817"); // slow: its answer must not count
        // Gives the first request time to reach the simulator and take the one-time delay. Sent
        // back to back, the second request could be the slowed one.
        QTest::qWait(50);
        proxy.fetchTemplateId("20230901");
        QVERIFY(done.wait(10000));
        QTest::qWait(600); // the slow answer has come and gone by now
        QCOMPARE(done.size(), 1);
        QCOMPARE(proxy.storeTemplateId(), 4712);

        // Cancelled: no signal at all.
        m_sim->addFault(slow);
        done.clear();
        proxy.fetchTemplateId("20230817");
        proxy.cancel();
        QTest::qWait(700);
        QCOMPARE(done.size(), 0);
        QCOMPARE(proxy.storeTemplateId(), 4712);
    }

    void requestRetryAndCancel()
    {
        ServiceSim::Fault down;
        down.path = kLookupPath;
        down.status = 503;
        // The id is kept so that this one fault can be removed in the middle of the test, while
        // the simulator stays up.
        const int faultId = m_sim->addFault(down);
        KHttpRequest request;
        QSignalSpy finished(&request, &KHttpRequest::finished);
        const QString url = simBase() + "/super_mb/v1/mb_id_by_script_id?rmsp=x&script_id=20230817";
        request.get(url, {});
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished[0][0].toBool(), false);
        QVERIFY(finished[0][1].toByteArray().isEmpty());

        // The same request again, now answered.
        m_sim->removeFault(faultId);
        m_sim->clearRequests();
        // retry() takes no address: it repeats the one given to the last get(), as the recorded
        // target below confirms. It therefore needs an earlier get().
        request.retry();
        QVERIFY(finished.wait(10000));
        // The spy was not cleared after the failure, so the answer to the retry is the second
        // entry, at index 1.
        QCOMPARE(finished[1][0].toBool(), true);
        QVERIFY(finished[1][1].toByteArray().contains("4711"));
        QCOMPARE(QString::fromStdString(m_sim->lastRequest(kLookupPath)->target),
                 "/super_mb/v1/mb_id_by_script_id?rmsp=x&script_id=20230817");

        // Cancelled during the download: nothing follows.
        ServiceSim::Fault slow;
        slow.path = kLookupPath;
        // This delay has no "once", so it holds for the rest of the test. The request is cancelled
        // after 50 ms, well before its answer is due at 300, and 600 ms of waiting would show a
        // stray signal.
        slow.delayMs = 300;
        m_sim->addFault(slow);
        finished.clear();
        request.retry();
        QTest::qWait(50);
        request.cancel();
        QTest::qWait(600);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!request.isRunning());

        // An address the download manager refuses: false at once.
        request.get(QStringLiteral("notascheme://x"), {});
        // There is no wait in between, so the signal has to be emitted inside get() itself. Code
        // that calls get() must be ready to get its result before the call returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);

        // The service down (nothing listens on its port): false, once.
        QTcpServer probe;
        // Listening and closing again yields a port number that was just free, so a connection to
        // it is refused without relying on a fixed number.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        finished.clear();
        request.get(QStringLiteral("http://127.0.0.1:%1%2?rmsp=x&script_id=1")
                        .arg(closedPort)
                        .arg(QLatin1String(kLookupPath)),
                    {});
        QVERIFY(finished.wait(30000));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
    }

    // ---- Share Template

    void sharePopupShowsTheLinkAndCopiesIt()
    {
        openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        // The timer serves as both flag and clock: isValid() is false until the lookup's signal
        // starts it, and elapsed() then counts from the answer.
        QElapsedTimer answered;
        connect(share.fetchProxy(), &KFetchTemplateIdProxy::fetchTemplateIdFinished, this,
                [&answered] { answered.start(); });
        share.onTriggered();
        // A QPointer turns null when its object is destroyed, which is how the end of the test
        // proves that the pop-up was deleted and not just hidden.
        QPointer<KShareTemplateWidget> w = share.shareWidget();
        QVERIFY(w);
        // The loading page at once, spinning.
        QVERIFY(w->isVisible());
        // No event loop has run since the click, so the loading page must be shown within
        // onTriggered() and cannot wait for the lookup.
        QCOMPARE(w->currentPage(), w->loadingPage());
        QVERIFY(w->loadingTimer()->isActive());
        saveShot(w, "share-loading");
        QCOMPARE(w->loadingTimer()->interval(), 27);
        QCOMPARE(w->size(), QSize(420, 224));
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        // Works out to x = 380 for the 420 wide pop-up, so the 16 pixel button keeps 24 pixels
        // from both the right and the top edge.
        QCOMPARE(w->closeButton()->geometry(), QRect(420 - 16 - 24, 24, 16, 16));
        QList<KDcEvent> events = tabEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].name, "open_tmplhost_zuzevaredurad_ribbonbtnclick");
        QCOMPARE(events[0].fields, eventFields("button_name", "share", "20230817"));

        // The share page comes half a second after the answer, not before.
        QVERIFY(QTest::qWaitFor([&] { return answered.isValid(); }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return w->currentPage() == w->sharePage() && w->sharePage(); }, 10000));
        // The limit is 450 and not 500 because Qt's coarse timers may fire a little early. The
        // time is read after the page was seen, so polling can only make it longer.
        QVERIFY2(answered.elapsed() >= 450, qPrintable(QString::number(answered.elapsed())));
        QVERIFY(!w->loadingTimer()->isActive());
        const QString link = simBase() + "/preview/4711?from_win=templateshareself";
        QCOMPARE(w->linkEdit()->text(), link);
        // The cursor at 0 keeps the start of a long link in view. Otherwise the field could be
        // scrolled to its end.
        QCOMPARE(w->linkEdit()->cursorPosition(), 0);
        QVERIFY(w->linkEdit()->isReadOnly());
        saveShot(w, "share-link");
        events = tabEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].name, "open_tmplhost_zuzevaredurad_popupshow");
        QCOMPARE(events[1].fields, eventFields("popup", "share", "20230817"));

        // Copy Link: the link on the clipboard, a toast for 1.2 s, the pop-up stays.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(w->copyButton(), Qt::LeftButton);
        QElapsedTimer shown;
        // Started after the click has returned, when the toast's own timer is already running, so
        // slightly less than 1200 ms may be measured. That is why the check below asks for 1100.
        shown.start();
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QPointer<QWidget> toast = w->toast();
        QVERIFY(toast && toast->isVisible());
        saveShot(w, "share-toast");
        // Centred at the top; 150 wide unless the text needs more (the Chinese test).
        QCOMPARE(toast->geometry().center().x(), QRect(135, 8, 150, 32).center().x());
        QCOMPARE(toast->y(), 8);
        QCOMPARE(toast->height(), 32);
        QVERIFY(toast->width() >= 150);
        auto* timer = toast->findChild<QTimer*>("toastTimer");
        QVERIFY(timer && timer->isActive() && timer->isSingleShot());
        QCOMPARE(timer->interval(), 1200);
        // Waits for the toast to be destroyed, not hidden: the QPointer is null only after that.
        QVERIFY(QTest::qWaitFor([&] { return !toast; }, 5000));
        QVERIFY2(shown.elapsed() >= 1100, qPrintable(QString::number(shown.elapsed())));
        QVERIFY(w->isVisible());
        events = tabEvents();
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[2].name, "open_tmplhost_zuzevaredurad_popupclick");
        QCOMPARE(events[2].fields, eventFields("button_name", "copy_shareurl", "20230817"));

        // A second press shows a new toast.
        QTest::mouseClick(w->copyButton(), Qt::LeftButton);
        QVERIFY(w->toast() && w->toast()->isVisible());
        // One click on Share, one pop-up shown and two copies make four, so each press is
        // reported, also when it repeats the last.
        QCOMPARE(tabEvents().size(), 4);

        // Closing deletes the pop-up.
        QTest::mouseClick(w->closeButton(), Qt::LeftButton);
        // The command lets go of the pop-up at once, while the object itself lives until the
        // deferred deletion in the next line is handled.
        QVERIFY(!share.shareWidget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }

    // Without a mouse and with a screen reader: a named dialog whose controls are all
    // named and reached; the focus on the page's main button, Enter pressing it, the copy
    // toast and the failure shown as alerts (which the AT-SPI bridge reads out when they
    // start showing); Escape closing it on every page.
    void sharePopupForKeyboardAndScreenReader_data()
    {
        QTest::addColumn<QString>("scriptId");
        QTest::addColumn<int>("status");
        QTest::newRow("link page") << "20230817" << 0;
        QTest::newRow("failure page") << "20230817" << 500;
    }
    void sharePopupForKeyboardAndScreenReader()
    {
        QFETCH(QString, scriptId);
        QFETCH(int, status);
        if (status) {
            ServiceSim::Fault fault;
            fault.path = kLookupPath;
            fault.status = status;
            m_sim->addFault(fault);
        }
        openWorkbook(scriptId);
        KShareCommand share(m_window, nullptr);
        // The status picks the page as well: any fault leads to the failure page, and 0 leads to
        // the link page.
        KShareTemplateWidget* w = shareAndWait(share, status ? exceptionPageOf : sharePageOf);
        QVERIFY(w);
        // Keyboard focus is only reported in the active window, so the focus checks and key
        // presses below depend on it.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(accesscheck::problems(w), QStringList());
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(w);
        QCOMPARE(root->role(), QAccessible::Dialog);
        QCOMPARE(root->text(QAccessible::Name), QStringLiteral("Share"));
        QCOMPARE(QAccessible::queryAccessibleInterface(w->closeButton())->text(QAccessible::Name),
                 QStringLiteral("Close"));
        if (status) {
            QCOMPARE(QApplication::focusWidget(), w->retryButton());
            QCOMPARE(
                accesscheck::names(w, QAccessible::AlertMessage),
                QStringList{QStringLiteral("Network connection failed, please try again later")});
            // Enter on Reload brings back the loading page, which hides the button that had the
            // focus. The focus has to move on to the close button, or Escape and Tab would have no
            // visible place to start from.
            QTest::keyClick(w->retryButton(), Qt::Key_Return);
            QCOMPARE(w->currentPage(), w->loadingPage());
            QCOMPARE(QApplication::focusWidget(), w->closeButton());
        } else {
            QCOMPARE(QApplication::focusWidget(), w->copyButton());
            QCOMPARE(QAccessible::queryAccessibleInterface(w->linkEdit())->text(QAccessible::Name),
                     QStringLiteral("Share link"));
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(w->copyButton(), Qt::Key_Return);
            QCOMPARE(QGuiApplication::clipboard()->text(), w->shareLink());
            QCOMPARE(accesscheck::names(w, QAccessible::AlertMessage),
                     QStringList{QStringLiteral("Link copied successfully")});
            // Follows the whole Tab round: from the copy button to the close button and on to the
            // link field, staying inside the pop-up.
            QTest::keyClick(w->copyButton(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), w->closeButton());
            QTest::keyClick(w->closeButton(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), w->linkEdit());
        }
        // The key goes to whatever holds the focus, which by now is the close button on the
        // loading page or the link field on the share page. Escape thus has to work from both.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!share.shareWidget());
    }

    void chineseTexts()
    {
        QTranslator zh;
        QVERIFY(zh.load(QStringLiteral(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm")));
        // Installed before the command builds its pop-up, so that the texts are looked up in
        // Chinese from the start.
        QCoreApplication::installTranslator(&zh);
        openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        KShareTemplateWidget* w = shareAndWait(share, sharePageOf);
        QVERIFY(w);
        QCOMPARE(w->copyButton()->text(), QString::fromUtf8("复制链接"));
        QStringList labels;
        for (QLabel* l : w->findChildren<QLabel*>())
            labels << l->text();
        QVERIFY(labels.contains(QString::fromUtf8("分享")));
        QVERIFY(labels.contains(QString::fromUtf8("以下链接为模板预览下载页，可前往下载使用")));
        // The short text keeps the sizes as given.
        QTest::mouseClick(w->copyButton(), Qt::LeftButton);
        QCoreApplication::removeTranslator(&zh);
        QVERIFY(w->toast());
        // The exact rectangle is checked here, for the short Chinese text does not need more than
        // the usual 150 pixels: centred in 420 it starts at 135.
        QCOMPARE(w->toast()->geometry(), QRect(135, 8, 150, 32));
        saveShot(w, "share-link-zh");
        w->close();
    }

    // The pop-up keeps its own light colours under a dark skin, and no text of its pages
    // is cut, in English or Chinese.
    void popupLooksInEachSkinAndLanguage_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<qreal>("dpi");
        QTest::newRow("light, English") << "classic" << false << 1.0;
        QTest::newRow("light, Chinese") << "classic" << true << 1.0;
        QTest::newRow("dark, English") << "midnight_dark" << false << 1.0;
        QTest::newRow("dark, Chinese") << "midnight_dark" << true << 1.0;
        QTest::newRow("light, English, 150 %") << "classic" << false << 1.5;
    }

    void popupLooksInEachSkinAndLanguage()
    {
        QFETCH(QString, skin);
        QFETCH(bool, chinese);
        QFETCH(qreal, dpi);
        KLiteStyle::setDpiScale(dpi);
        QTranslator zh;
        if (chinese) {
            QVERIFY(zh.load(QStringLiteral(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm")));
            QCoreApplication::installTranslator(&zh);
        }
        // Skin, scale and translator are process-wide, and a failed check leaves the function
        // early, so they are put back by a guard. It is declared after the translator and
        // therefore runs before that is destroyed.
        const auto restore = qScopeGuard([&zh] {
            QCoreApplication::removeTranslator(&zh);
            KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
            KLiteStyle::setDpiScale(0);
        });
        QVERIFY(KApplication::skin()->setCurSkinName(skin));
        // Keeps the shots of the rows apart: the dark Chinese row gives "-zh-dark", and the light
        // English one at scale 1.5 gives "-en-light-150".
        const QString tag =
            QStringLiteral("-%1-%2%3")
                .arg(chinese ? "zh" : "en", KAppSkin::isDarkSkinName(skin) ? "dark" : "light",
                     dpi == 1.0 ? QString() : QStringLiteral("-%1").arg(qRound(dpi * 100)));
        ServiceSim::Fault slow;
        slow.path = kLookupPath;
        // Holds the answer back so that the loading page is still up while its looks are checked.
        // It applies once, so the next lookup is not slowed.
        slow.delayMs = 300;
        slow.once = true;
        m_sim->addFault(slow);
        openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        share.onTriggered();
        KShareTemplateWidget* w = share.shareWidget();
        QVERIFY(w);
        checkLooks(w, "share-loading" + tag);
        // Triggers the same command again while the loading pop-up is still open. The pointer is
        // taken anew from the result, as the earlier one need not be the pop-up now shown.
        w = shareAndWait(share, sharePageOf);
        QVERIFY(w);
        checkLooks(w, "share-link" + tag);
        QTest::mouseClick(w->copyButton(), Qt::LeftButton);
        QVERIFY(w->toast());
        // The toast is checked twice. Taken alone it is a child widget, so its own dark ground is
        // expected. Within the pop-up its label is recognised by its parents and allowed to be
        // light.
        checkLooks(w->toast(), QString());
        checkLooks(w, "share-toast" + tag);
        w->close();

        ServiceSim::Fault down;
        down.path = kLookupPath;
        down.status = 500;
        m_sim->addFault(down);
        w = shareAndWait(share, exceptionPageOf);
        QVERIFY(w);
        checkLooks(w, "share-exception" + tag);
        w->close();
    }

    void failedLookupShowsTheExceptionPage_data()
    {
        QTest::addColumn<QString>("scriptId");
        QTest::addColumn<int>("status");
        // For the first two rows the lookup itself reports success, with the id 0. The pop-up
        // still has to show the exception page, because 0 is no template that could be linked to.
        // The other two rows fail in the lookup.
        QTest::newRow("store id 0") << "20230819" << 0;
        QTest::newRow("not a number") << "20230820" << 0;
        QTest::newRow("offline") << "20230818" << 0;
        QTest::newRow("service error") << "20230817" << 500;
    }

    void failedLookupShowsTheExceptionPage()
    {
        QFETCH(QString, scriptId);
        QFETCH(int, status);
        if (status) {
            ServiceSim::Fault fault;
            fault.path = kLookupPath;
            fault.status = status;
            m_sim->addFault(fault);
        }
        openWorkbook(scriptId);
        KShareCommand share(m_window, nullptr);
        KShareTemplateWidget* w = shareAndWait(share, exceptionPageOf);
        QVERIFY(w);
        QVERIFY(w->retryButton()->isVisible());
        QVERIFY(w->cancelButton()->isVisible());
        // The share page is built only for a usable id, so here it must not exist at all, hidden
        // or not.
        QVERIFY(!w->sharePage());
        saveShot(w, "share-exception");
        // No share page, so no "popupshow".
        QCOMPARE(tabEvents().size(), 1);
        QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
        QVERIFY(!share.shareWidget());
    }

    void reloadLooksUpAgain()
    {
        ServiceSim::Fault fault;
        fault.path = kLookupPath;
        fault.status = 500;
        const int faultId = m_sim->addFault(fault);
        openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        KShareTemplateWidget* w = shareAndWait(share, exceptionPageOf);
        QVERIFY(w);
        m_sim->removeFault(faultId);
        // Counted after the first failure, so that the comparison below shows just what Reload
        // adds.
        const size_t before = m_sim->requests(kLookupPath).size();

        // Loading at once; the next lookup half a second later.
        QTest::mouseClick(w->retryButton(), Qt::LeftButton);
        QCOMPARE(w->currentPage(), w->loadingPage());
        QVERIFY(w->loadingTimer()->isActive());
        // Still inside the half second between the press and the new lookup, so no further request
        // may have been made yet.
        QTest::qWait(300);
        QCOMPARE(m_sim->requests(kLookupPath).size(), before);
        QVERIFY(QTest::qWaitFor(
            [&] { return w->currentPage() == w->sharePage() && w->sharePage(); }, 10000));
        QCOMPARE(w->linkEdit()->text(), simBase() + "/preview/4711?from_win=templateshareself");
        w->close();
    }

    void reloadPressedRepeatedlyEndsOnce()
    {
        ServiceSim::Fault fault;
        fault.path = kLookupPath;
        fault.status = 500;
        const int faultId = m_sim->addFault(fault);
        openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        KShareTemplateWidget* w = shareAndWait(share, exceptionPageOf);
        QVERIFY(w);
        m_sim->removeFault(faultId);
        ServiceSim::Fault slow;
        slow.path = kLookupPath;
        slow.delayMs = 300;
        m_sim->addFault(slow);
        // Attached after the failed lookup, so it sees only what the three presses cause.
        QSignalSpy done(share.fetchProxy(), &KFetchTemplateIdProxy::fetchTemplateIdFinished);
        const size_t before = m_sim->requests(kLookupPath).size();
        // Each press restarts the lookup: only the last one answers.
        for (int i = 0; i < 3; ++i) {
            // The slot is called by name because the first press already leaves the page with the
            // button, and a mouse click could not reach it any more.
            QMetaObject::invokeMethod(w, "onRetryBtnClicked");
            QTest::qWait(20);
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return w->currentPage() == w->sharePage() && w->sharePage(); }, 10000));
        // Long enough for an answer delayed by 300 ms to arrive and show up as a second signal.
        QTest::qWait(700);
        QCOMPARE(done.size(), 1);
        // The presses are 20 ms apart and each still sends its own request. Every new one replaces
        // the one before, whose answer takes 300 ms, so three requests end in one signal.
        QCOMPARE(m_sim->requests(kLookupPath).size(), before + 3);
        w->close();
    }

    void closedWhileLookingUp()
    {
        ServiceSim::Fault slow;
        slow.path = kLookupPath;
        slow.delayMs = 300;
        m_sim->addFault(slow);
        openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        QSignalSpy done(share.fetchProxy(), &KFetchTemplateIdProxy::fetchTemplateIdFinished);
        share.onTriggered();
        QPointer<KShareTemplateWidget> w = share.shareWidget();
        QVERIFY(w);
        w->close();
        QVERIFY(!share.shareWidget());
        QVERIFY(!share.fetchProxy()->isFetching());
        // Outlasts the 300 ms of the answer and the half second before a page change together, so
        // anything left running after the close would have shown itself.
        QTest::qWait(800);
        QVERIFY(!w);
        QCOMPARE(done.size(), 0);

        // Closed after the answer, before its page: no page, no event.
        m_sim->clearFaults();
        KDcInfoC::instance()->clearRecentEvents();
        share.onTriggered();
        w = share.shareWidget();
        // Returns as soon as the answer is in, which leaves the half second before the share page
        // for closing the pop-up. A page change still pending at that moment must not touch the
        // deleted widget.
        QVERIFY(done.wait(10000));
        w->close();
        QTest::qWait(700);
        QVERIFY(!w);
        // Only the click on the ribbon is recorded. The event for the shown pop-up belongs to the
        // share page, which never came up.
        QCOMPARE(tabEvents().size(), 1);
    }

    void reloadAfterTheTemplateIdIsGone()
    {
        ServiceSim::Fault fault;
        fault.path = kLookupPath;
        fault.status = 500;
        m_sim->addFault(fault);
        KCoreDocument* doc = openWorkbook("20230817");
        KShareCommand share(m_window, nullptr);
        KShareTemplateWidget* w = shareAndWait(share, exceptionPageOf);
        QVERIFY(w);
        openWorkbook(QString()); // the active workbook has no template id now
        Q_UNUSED(doc)
        const size_t before = m_sim->requests(kLookupPath).size();
        QTest::mouseClick(w->retryButton(), Qt::LeftButton);
        QTest::qWait(800);
        // Reload asks the active workbook for its id again and does not reuse the one from the
        // click. With no id there is nothing to look up, so no request goes out and the loading
        // page stays.
        QCOMPARE(m_sim->requests(kLookupPath).size(), before);
        QCOMPARE(w->currentPage(), w->loadingPage());
        QVERIFY(w->loadingTimer()->isActive());
        w->close();
    }

    void spinnerAngles()
    {
        KLoadingProcessWidget spinner;
        QList<int> angles{spinner.angle()};
        // With the starting angle in front, 38 steps give 39 entries. Index 36 holds 360 and index
        // 37 holds 0, so the angle wraps one step after the full turn and a round takes 37 steps.
        for (int i = 0; i < 38; ++i) {
            spinner.advance();
            angles << spinner.angle();
        }
        QCOMPARE(angles.mid(0, 3), (QList<int>{0, 10, 20}));
        QCOMPARE(angles.mid(35, 4), (QList<int>{350, 360, 0, 10}));
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QPoint>("pos");
        const QRect screen(0, 0, 1600, 1000);
        // QRect::center() rounds down: the parent spans 100 to 1299, so its centre is 699, and 699
        // - 210 = 489. Vertically it spans 100 to 859, and 479 - 112 = 367.
        QTest::newRow("centred") << QRect(100, 100, 1200, 760) << QPoint(489, 367);
        QTest::newRow("past the left edge") << QRect(-900, 100, 1000, 700) << QPoint(0, 337);
        // The centre 1599 would put the left edge at 1389, so it is held at 1600 - 420 = 1180,
        // flush with the screen's right edge. The left side likewise stops at 0.
        QTest::newRow("past the right edge") << QRect(1300, 100, 600, 700) << QPoint(1180, 337);
        // Centred it would start at 1037. It is held at 736, which leaves 1000 - 224 - 736 = 40
        // pixels free below the pop-up.
        QTest::newRow("too low") << QRect(100, 800, 1200, 700) << QPoint(489, 736);
        // The centred position is far above the screen, so the top is held at 5 and not at 0: the
        // vertical limits keep a margin, the horizontal ones do not.
        QTest::newRow("above the top") << QRect(100, -900, 1200, 700) << QPoint(489, 5);
    }

    void placement()
    {
        QFETCH(QRect, parent);
        QFETCH(QPoint, pos);
        QCOMPARE(
            KShareTemplateWidget::placement(parent, QRect(0, 0, 1600, 1000), QSize(420, 224), 1.0),
            pos);
    }

    // ---- Feedback

    void feedbackOpensThePage_data()
    {
        QTest::addColumn<bool>("hostOpens");
        QTest::newRow("host opens it") << true;
        QTest::newRow("system browser") << false;
    }

    void feedbackOpensThePage()
    {
        QFETCH(bool, hostOpens);
        KHostConfig::setValue("sheetapp.ini", "network/open_urls", hostOpens);
        openWorkbook("20230817");
        KFeedBackCommand feedback(m_window, nullptr);
        feedback.onTriggered();
        const QUrl expected(simBase() +
                            "/feedback/pc?product_id=1000007&product_name=Zuzev%20Aredurad&"
                            "app_type=client&app_name=sheetapp&app_version=11.1.0.1&"
                            "app_dist=00100&app_hdid=abc&tofeedback=true");
        // Exactly one of the two lists may hold the address: the host goes first, and the system
        // browser is used only when the host does not open it.
        QCOMPARE(m_hostOpened, hostOpens ? QList<QUrl>{expected} : QList<QUrl>());
        QCOMPARE(m_systemBrowser.urls, hostOpens ? QList<QUrl>() : QList<QUrl>{expected});
        const QList<KDcEvent> events = tabEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].name, "open_tmplhost_zuzevaredurad_ribbonbtnclick");
        QCOMPARE(events[0].fields, eventFields("button_name", "feedback", "20230817"));
        KHostConfig::setValue("sheetapp.ini", "network/open_urls", false);
    }

    void hostRefusesOtherAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("no host") << "https://";
        QTest::newRow("javascript") << "javascript:alert(1)";
    }

    void hostRefusesOtherAddresses()
    {
        QFETCH(QString, url);
        // Opening is switched on first, so a refusal is owed to the address itself and not to the
        // setting.
        KHostConfig::setValue("sheetapp.ini", "network/open_urls", true);
        QCOMPARE(KxApplication::coreApplication()->openUrl(url, 0), E_FAIL);
        QVERIFY(m_hostOpened.isEmpty());
        QCOMPARE(KxApplication::coreApplication()->openUrl(simBase() + "/feedback/pc", 0), S_OK);
        KHostConfig::setValue("sheetapp.ini", "network/open_urls", false);
        // With the setting off, an address accepted a moment ago is refused too. The opener must
        // have run once in all, for the single S_OK.
        QCOMPARE(KxApplication::coreApplication()->openUrl(simBase() + "/feedback/pc", 0), E_FAIL);
        QCOMPARE(m_hostOpened.size(), 1);
    }

    // ---- nothing without a template id

    void buttonsDoNothingWithoutTemplateId()
    {
        openWorkbook(QString());
        KShareCommand share(m_window, nullptr);
        KFeedBackCommand feedback(m_window, nullptr);
        KAuthorizeCommand authorize(m_window, nullptr, authManagerSource());
        share.onTriggered();
        feedback.onTriggered();
        authorize.onTriggered();
        QVERIFY(!share.shareWidget());
        // The whole record is checked and not just the tab's events, so even the click must go
        // unreported when there is no template id.
        QVERIFY(KDcInfoC::instance()->recentEvents().isEmpty());
        QVERIFY(m_systemBrowser.urls.isEmpty() && m_hostOpened.isEmpty());
        // Lets queued work run, so a lookup that was started by mistake would reach the simulator
        // before it is counted.
        QTest::qWait(50);
        QVERIFY(m_sim->requests(kLookupPath).empty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // ---- Authorize Management

    void authorizeFollowsTheGrant_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("visible");
        QTest::newRow("user info granted") << "scope.userInfo" << 1 << true;
        QTest::newRow("user info refused") << "scope.userInfo" << 0 << false;
        QTest::newRow("cloud drive only") << "scope.cloudDrive" << 1 << false;
    }

    void authorizeFollowsTheGrant()
    {
        QFETCH(QString, scope);
        QFETCH(int, state);
        QFETCH(bool, visible);
        KAuthorizeCommand authorize(m_window, nullptr, authManagerSource());
        // Visibility follows the login and the grant only when update() is called, so the test
        // calls it after each change.
        authorize.update();
        QVERIFY(!authorize.isVisible()); // logged out

        REvavAvaAuthManager* manager = KServiceManager::instance()->authApi()->authManager();
        signIn("10001");
        QCOMPARE(authorize.userId(), QString("10001"));
        manager->setLocalAuth("10001", scope, state);
        authorize.update();
        QCOMPARE(authorize.isVisible(), visible);

        signOut();
        QVERIFY(authorize.userId().isEmpty());
        authorize.update();
        QVERIFY(!authorize.isVisible());
        // The grant is stored under the user's id and is not relied on to vanish with the logout,
        // so it is reset for the tests that sign in as the same user.
        manager->setLocalAuth("10001", scope, 0);
    }

    void authorizeGrantFromTheService()
    {
        // The grant the platform keeps for the user shows the button after login.
        m_sim->setGrants("10001", KAuthApiImpl::appKey().toStdString(), {"scope.userInfo"});
        KAuthorizeCommand authorize(m_window, nullptr, authManagerSource());
        REvavAvaAuthManager* manager = KServiceManager::instance()->authApi()->authManager();
        signIn("10001");
        // The sync this login starts, not a late one of an earlier login, brings it.
        QTRY_VERIFY_WITH_TIMEOUT((authorize.update(), authorize.isVisible()), 10000);
        signOut();
        // The grant now exists in two places, in the simulator and in the local store, and both
        // are cleared. Otherwise the next login could bring it back.
        m_sim->setGrants("10001", KAuthApiImpl::appKey().toStdString(), {});
        manager->setLocalAuth("10001", "scope.userInfo", 0);
    }

    void authorizeOpensThePrivilegesManager()
    {
        openWorkbook("20230817");
        KAuthorizeCommand authorize(m_window, nullptr, authManagerSource());
        const QWidgetList tops = QApplication::topLevelWidgets();
        // The command does not hand out its dialog, so it is found as the one top-level widget of
        // that class that was not there before the click.
        const QSet<QWidget*> before(tops.begin(), tops.end());
        authorize.onTriggered();
        const QList<KDcEvent> events = tabEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].name, "open_tmplhost_zuzevaredurad_ribbonbtnclick");
        QCOMPARE(events[0].fields, eventFields("button_name", "authority", "20230817"));
        QCOMPARE(events[1].name, "open_tmplhost_zuzevaredurad_popupshow");
        QCOMPARE(events[1].fields, eventFields("popup", "authority", "20230817"));
        QWidget* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!before.contains(top) && top->inherits("KAuthManagerDlg"))
                dialog = top;
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        dialog->close();
        // Destroys the closed dialog now, since the next test searches the top-level widgets for
        // one of the same class.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Switched off in the privileges manager (by keyboard, as confirmed in its question)
    // and the manager closed: the button goes at once, with no refresh of the host's.
    void authorizeHidesWhenRevokedInTheManager()
    {
        openWorkbook("20230817");
        REvavAvaAuthManager* manager = KServiceManager::instance()->authApi()->authManager();
        signIn("10001");
        manager->setLocalAuth("10001", "scope.userInfo", 1);
        // Signs out and takes the grant back even when a check below ends the test early, as both
        // would carry over into later tests.
        auto restore = qScopeGuard([&] {
            signOut();
            manager->setLocalAuth("10001", "scope.userInfo", 0);
        });
        KAuthorizeCommand authorize(m_window, nullptr, authManagerSource());
        authorize.update();
        QVERIFY(authorize.isVisible());

        authorize.onTriggered();
        KAuthManagerDlg* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<KAuthManagerDlg*>(top); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        // Closing may destroy the dialog, so it is watched through a QPointer. The wait at the end
        // accepts either a deleted or a hidden one.
        QPointer<KAuthManagerDlg> guard(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        KAuthListViewItem* row = nullptr;
        for (KAuthListViewItem* r : dialog->managerClient()->rows())
            if (r->scope() == QLatin1String("scope.userInfo"))
                row = r;
        QVERIFY(row && row->checkBox());
        // The Space key below toggles the check box only if it has the keyboard focus.
        row->checkBox()->setFocus();
        // The question comes up from the event loop: answer it with its focused Yes.
        bool asked = false;
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<KLiteConfirmDlg*>(top); box && box->isVisible()) {
                    // Stopped before the key is sent, as the key press may run the event loop and
                    // a second timeout would then answer again.
                    answer.stop();
                    asked = true;
                    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
                }
        });
        answer.start();
        QTest::keyClick(row->checkBox(), Qt::Key_Space);
        QTRY_VERIFY(asked);
        // The local grant is the proof that the answer took effect: it has to drop from 1 to 0
        // before the dialog is closed.
        QTRY_COMPARE(manager->isAuthorized("10001", "scope.userInfo"), 0);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
        // There is deliberately no update() before this check: the command has to hide itself when
        // the manager closes.
        QVERIFY(!authorize.isVisible());
    }

    // Last: it takes the service manager down. The host may keep a command longer.
    void authorizeAfterTheServiceManagerIsGone()
    {
        openWorkbook("20230817");
        KServiceManager::instance()->authApi()->authManager()->setLocalAuth("10001",
                                                                            "scope.userInfo", 1);
        signIn("10001");
        KAuthorizeCommand authorize(m_window, nullptr, authManagerSource());
        authorize.update();
        QVERIFY(authorize.isVisible());
        KServiceManager::destroyInstance();
        // Carries out deletions that the shutdown only scheduled, so the command really meets
        // objects that are gone and not ones about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        authorize.update();
        QVERIFY(!authorize.isVisible());
        authorize.onTriggered(); // the click event, then nothing
        // With the manager present the same click gives two events, one for the click and one for
        // the dialog. Now the second has to be absent.
        QCOMPARE(tabEvents().size(), 1);
        signOut();
    }

private:
    static void signIn(const QString& userId)
    {
        kacctoutsdk::KLoginInfo info;
        // The login and the user record have to carry the same id, as they describe one account
        // and are set in a single call.
        info.userId = userId;
        info.loginType = 1;
        kacctoutsdk::KUserInfo user;
        user.userId = userId;
        user.displayName = QStringLiteral("Lin Yue");
        account()->setAccount(info, user);
    }
    // An empty login record stands for being logged out: the command's userId() is empty after it.
    static void signOut() { account()->setLoginInfo(kacctoutsdk::KLoginInfo()); }
    static kacctoutsdk::KAccount* account()
    {
        return kacctoutsdk::KAccountSdkProxy::instance()->getAccount(QStringLiteral("revavava"));
    }
};

int main(int argc, char** argv)
{
    // The application object is created by hand because the tests need a KxApplication, reached
    // through its instance(). It is declared before the test object and so outlives it.
    KxApplication app(argc, argv);
    // The feedback address is expected to carry app_name=sheetapp, so the name is set before any
    // test runs.
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    TestButtons test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buttons.moc"
