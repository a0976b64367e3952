// Which template a workbook comes from, read from real .xlsx files opened by the host.

#include "core/kdocumentmanager.h"

#include "kapplication.h"
#include "kappskin.h"
#include "kcoredocumentimpl.h"
#include "kxlsxwriter.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tmplhost;
using samples::XlsxCustomProperty;

// Checks how a workbook's template id is read, remembered and forgotten. Each test writes a small
// .xlsx into a temporary folder, opens it through the host's document class and queries it in two
// ways: readTemplateIdProperty looks at the document as it is now, while templateIdOfWorkbook goes
// through the registry, which keeps its first answer until the document closes. The later tests
// follow that entry and the notify filter that goes with it through close, other notifications and
// application quit. The metatype declaration lets the property lists travel as test data columns.
Q_DECLARE_METATYPE(QVector<XlsxCustomProperty>)

namespace
{

const QString kId = QStringLiteral("ZEOOpalTemplateID");

// The vt:lpwstr type makes this a text property; the row for a numeric property spells out its own
// type instead.
XlsxCustomProperty text(const QString& name, const QString& value)
{
    return {name, QStringLiteral("vt:lpwstr"), value};
}

// Closes the host document at the end of a test, as the host does: filters hear of
// the close before the document goes.
struct DocumentRef {
    KCoreDocument* doc = nullptr;
    // Being a destructor, this also runs when a failed check returns early from a test, so a
    // registry entry does not outlive its document.
    ~DocumentRef()
    {
        if (doc) {
            doc->notifyFilters(kCoreNotifyClose);
            doc->Release();
        }
    }
};

} // namespace

class TestDocumentRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the fixture files, so each workbook gets its own path (wb1.xlsx, wb2.xlsx) and none
    // overwrites one that is still open.
    int m_serial = 0;

    // The caller gets a reference to give back, normally by putting the result in a DocumentRef. A
    // failure ends the whole run through qFatal, because the QtTest check macros return without a
    // value and cannot be used here.
    KCoreDocument* openWorkbook(const samples::XlsxWorkbook& wb)
    {
        const QString path = m_dir.filePath(QStringLiteral("wb%1.xlsx").arg(++m_serial));
        QString error;
        if (!samples::writeXlsx(path, wb, &error))
            qFatal("cannot write fixture: %s", qPrintable(error));
        KCoreDocument* doc = KCoreDocument::open(path, &error);
        if (!doc)
            qFatal("host cannot open fixture: %s", qPrintable(error));
        return doc;
    }

    KCoreDocument* openWithProperties(const QVector<XlsxCustomProperty>& props)
    {
        samples::XlsxWorkbook wb = samples::budgetWorkbook(QString());
        // Replaces the whole list, so the file holds exactly the properties under test, in the
        // given order.
        wb.customProperties = props;
        return openWorkbook(wb);
    }

private slots:
    void propertyValues_data()
    {
        QTest::addColumn<QVector<XlsxCustomProperty>>("properties");
        QTest::addColumn<QString>("expected");

        QTest::newRow("sample id")
            << QVector<XlsxCustomProperty>{text(kId, "20230817")} << QStringLiteral("20230817");
        // This row and the next pin the lower limit: 100000 is rejected and 100001 is the first
        // number accepted.
        QTest::newRow("100000 is no id")
            << QVector<XlsxCustomProperty>{text(kId, "100000")} << QString();
        QTest::newRow("100001 is")
            << QVector<XlsxCustomProperty>{text(kId, "100001")} << QStringLiteral("100001");
        QTest::newRow("other letter case")
            << QVector<XlsxCustomProperty>{text("zeoopaltemplateid", "200001")} << QString();
        QTest::newRow("longer name")
            << QVector<XlsxCustomProperty>{text(kId + "2", "200001")} << QString();
        QTest::newRow("first of two wins")
            << QVector<XlsxCustomProperty>{text("Author", "x"), text(kId, "300001"),
                                           text(kId, "400001")}
            << QStringLiteral("300001");
        // The search stops at the first property with the right name: 12 is too small, and the
        // valid 400001 behind it is not tried.
        QTest::newRow("first of two wins even when invalid")
            << QVector<XlsxCustomProperty>{text(kId, "12"), text(kId, "400001")} << QString();
        QTest::newRow("number, not text")
            << QVector<XlsxCustomProperty>{{kId, QStringLiteral("vt:i4"), "200001"}} << QString();
        QTest::newRow("empty text") << QVector<XlsxCustomProperty>{text(kId, "")} << QString();
        QTest::newRow("not a number")
            << QVector<XlsxCustomProperty>{text(kId, "abc123")} << QString();
        // 99999999999 is above 4294967295, the largest unsigned 32-bit value, and gives no id
        // rather than a wrapped number.
        QTest::newRow("beyond 32 bits")
            << QVector<XlsxCustomProperty>{text(kId, "99999999999")} << QString();
        QTest::newRow("negative") << QVector<XlsxCustomProperty>{text(kId, "-200001")} << QString();
        QTest::newRow("no custom properties") << QVector<XlsxCustomProperty>{} << QString();
    }

    void propertyValues()
    {
        QFETCH(QVector<XlsxCustomProperty>, properties);
        QFETCH(QString, expected);
        DocumentRef ref{openWithProperties(properties)};
        QCOMPARE(readTemplateIdProperty(ref.doc), expected);
        // On a first query the registry must agree with the direct read above.
        QCOMPARE(templateIdOfWorkbook(ref.doc), expected);
    }

    void malformedCustomPartGivesNoId()
    {
        samples::XlsxWorkbook wb = samples::budgetWorkbook(QString());
        // The XML breaks off inside the value, so the digits seen so far must not be taken for an
        // id.
        wb.rawCustomXml = "<Properties><property name=\"ZEOOpalTemplateID\"><vt:lpwstr>2000";
        DocumentRef ref{openWorkbook(wb)};
        QCOMPARE(templateIdOfWorkbook(ref.doc), QString());
    }

    void nullWorkbookAndOtherHosts()
    {
        QCOMPARE(templateIdOfWorkbook(nullptr), QString());
        DocumentRef ref{openWithProperties({text(kId, "200001")})};
        // The application name is global to the process. It is put back before the comparison,
        // since a failing QCOMPARE returns at once and would leave later tests running as docapp.
        QCoreApplication::setApplicationName(QStringLiteral("docapp"));
        const QString other = readTemplateIdProperty(ref.doc);
        QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
        QCOMPARE(other, QString());
    }

    void firstAnswerStandsWhileOpen()
    {
        DocumentRef ref{openWithProperties({})};
        QCOMPARE(templateIdOfWorkbook(ref.doc), QString());
        // The property arrives later: the empty answer stays.
        ref.doc->setCustomProperties({{kId, VT_BSTR, QStringLiteral("200001")}});
        QCOMPARE(templateIdOfWorkbook(ref.doc), QString());
        // The direct read sees the new property, which shows that the empty answer above came from
        // the registry and not from the document.
        QCOMPARE(readTemplateIdProperty(ref.doc), QStringLiteral("200001"));
    }

    // A workbook opened after another closed may get the same address; it must not
    // inherit the closed one's answer.
    void closeNotificationForgetsTheWorkbook()
    {
        DocumentRef ref{openWithProperties({text(kId, "200001")})};
        KDocumentManager* registry = KDocumentManager::instance();
        QCOMPARE(templateIdOfWorkbook(ref.doc), QStringLiteral("200001"));
        QVERIFY(registry->hasEntry(ref.doc));
        // The first query hooked one filter into the document; this is how the registry hears of
        // the close.
        QCOMPARE(ref.doc->notifyFilterCount(), 1);

        // Same address, other content: stands for the next workbook in that memory.
        ref.doc->setCustomProperties({});
        ref.doc->notifyFilters(kCoreNotifyClose);
        QVERIFY(!registry->hasEntry(ref.doc));
        QCOMPARE(ref.doc->notifyFilterCount(), 0);
        // The entry is gone, so this query reads the now empty properties. It also registers the
        // document again, and the close sent by DocumentRef removes that entry.
        QCOMPARE(templateIdOfWorkbook(ref.doc), QString());
    }

    void otherNotificationsKeepTheEntry()
    {
        DocumentRef ref{openWithProperties({text(kId, "200001")})};
        QCOMPARE(templateIdOfWorkbook(ref.doc), QStringLiteral("200001"));
        // Any code other than kCoreNotifyClose will do here; the entry and its filter must both
        // survive it.
        ref.doc->notifyFilters(kCoreNotifyClose + 1);
        QVERIFY(KDocumentManager::instance()->hasEntry(ref.doc));
        QCOMPARE(ref.doc->notifyFilterCount(), 1);
    }

    void hostCloseDropsTheEntry()
    {
        auto* app = KxApplication::instance();
        KCoreDocument* doc = openWithProperties({text(kId, "200001")});
        // The application closes this document itself below, so no DocumentRef is used; one would
        // send a second close and release it again.
        app->addWorkbook(doc);
        QCOMPARE(templateIdOfWorkbook(doc), QStringLiteral("200001"));
        // Taken after the query, so the count includes this workbook and must fall by exactly one.
        const int before = KDocumentManager::instance()->entryCount();
        app->closeWorkbook(doc);
        QCOMPARE(KDocumentManager::instance()->entryCount(), before - 1);
    }

    void registryEndsAtQuitAndUnhooks()
    {
        DocumentRef ref{openWithProperties({text(kId, "200001")})};
        // A QPointer turns null when its object is deleted, which lets the test see the registry
        // go.
        QPointer<KDocumentManager> registry = KDocumentManager::instance();
        templateIdOfWorkbook(ref.doc);
        QCOMPARE(ref.doc->notifyFilterCount(), 1);
        registry->onAppQuit();
        // No event loop runs between these lines, so the queued deletion has to be delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!registry);
        // The document is still open here; a filter left behind would point at the deleted
        // registry on the next notification.
        QCOMPARE(ref.doc->notifyFilterCount(), 0);
        // A later query builds a fresh registry.
        QVERIFY(KDocumentManager::instance() != nullptr);
        QCOMPARE(KDocumentManager::instance()->entryCount(), 0);
    }

    void darkSkin_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<bool>("dark");
        QTest::newRow("classic") << QStringLiteral("classic") << false;
        QTest::newRow("midnight_dark") << QStringLiteral("midnight_dark") << true;
    }

    void darkSkin()
    {
        QFETCH(QString, skin);
        QFETCH(bool, dark);
        QVERIFY(KApplication::skin()->setCurSkinName(skin));
        QCOMPARE(isDarkSkin(), dark);
        // The skin is shared by the whole application, so later tests get the classic one back.
        KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
    }
};

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    TestDocumentRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentregistry.moc"
