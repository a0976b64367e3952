// The host core's installation details, read from sheetapp.ini.

#include "khostconfig.h"
#include "kinstallation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>
#include <QtTest>

namespace
{

// Consumes the BSTR: the text is copied into a QString before SysFreeString, so the caller must
// not use or free the pointer afterwards. A null BSTR gives a null QString.
QString takeString(BSTR text)
{
    // The length comes from SysStringLen, not from a terminating zero, so a stray zero inside a
    // value would show up in the comparison.
    const QString value =
        text ? QString::fromUtf16(reinterpret_cast<const ushort*>(text), int(SysStringLen(text)))
             : QString();
    SysFreeString(text);
    return value;
}

// Starts from a null BSTR, so a kind that gets no answer stays null. isNull reports that
// separately, because QCOMPARE treats a null and an empty QString as equal.
QString collect(int kind, bool* isNull = nullptr)
{
    BSTR out = nullptr;
    _zeo_GetCollectDetail(kind, &out);
    if (isNull)
        *isNull = out == nullptr;
    return takeString(out);
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so neither a device key
    // made by one row nor the version set in unsetValues reaches the next.
    void init()
    {
        QFile::remove(KHostConfig::filePath(QStringLiteral("sheetapp.ini")));
        QCoreApplication::setApplicationVersion(QString());
    }

    void configuredValues()
    {
        KHostConfig::setValue(QStringLiteral("sheetapp.ini"),
                              QStringLiteral("installation/channel"), QStringLiteral("beta-cn"));
        KHostConfig::setValue(QStringLiteral("sheetapp.ini"),
                              QStringLiteral("installation/version"), QStringLiteral("12.1.0.17"));
        KHostConfig::setValue(QStringLiteral("sheetapp.ini"),
                              QStringLiteral("installation/device_key"), QStringLiteral("KEY-42"));
        QCOMPARE(collect(KCollectDetailChannel), QStringLiteral("beta-cn"));
        QCOMPARE(collect(KCollectDetailDeviceKey), QStringLiteral("KEY-42"));

        IKUserInformation* info = nullptr;
        QCOMPARE(_zeo_GetUserInformation(&info), 0);
        QVERIFY(info);
        BSTR version = nullptr;
        QCOMPARE(info->get_Version(&version), S_OK);
        QCOMPARE(takeString(version), QStringLiteral("12.1.0.17"));
        // A count of zero shows that the caller held the only reference to the object.
        QCOMPARE(info->Release(), ULONG(0));
    }

    // Nothing configured: no channel, the program's own version, and a device key made
    // once and kept in the file.
    void unsetValues()
    {
        bool isNull = false;
        collect(KCollectDetailChannel, &isNull);
        QVERIFY(isNull);
        // 77 serves as a kind the host does not know; it must leave a null string just as an unset
        // channel does.
        collect(77, &isNull);
        QVERIFY(isNull);

        IKUserInformation* info = nullptr;
        QCOMPARE(_zeo_GetUserInformation(&info), 0);
        // A non-null start value proves that get_Version itself writes null when it returns
        // S_FALSE.
        BSTR version = reinterpret_cast<BSTR>(1);
        QCOMPARE(info->get_Version(&version), S_FALSE);
        QVERIFY(!version);
        // Set after the object was handed out: the same object must now answer S_OK, so the
        // version is looked up on each call and not captured at creation.
        QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
        QCOMPARE(info->get_Version(&version), S_OK);
        QCOMPARE(takeString(version), QStringLiteral("3.2.1"));
        info->Release();

        const QString key = collect(KCollectDetailDeviceKey);
        QVERIFY2(!QUuid::fromString(key).isNull(), qPrintable(key));
        QCOMPARE(collect(KCollectDetailDeviceKey), key);
        const QString path = KHostConfig::filePath(QStringLiteral("sheetapp.ini"));
        // Read through a separate QSettings, which shows that the key reached the file and is not
        // merely remembered in the process.
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("installation/device_key").toString(),
                 key);
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    // The device key goes into the file's text: a person's comments, blank lines,
    // lines QSettings does not understand and the line ends all stay byte for byte.
    void deviceKeyKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // KEY stands for the key made
        // A null array means that no file is created beforehand.
        QTest::newRow("no file") << QByteArray() << QByteArray("[installation]\ndevice_key=KEY\n");
        // The key goes after the last non-blank line of its group, so the blank line before
        // [network] still separates the two groups.
        QTest::newRow("comments and unknown lines")
            << QByteArray("; my settings\n[ui]\nskin=midnight_dark # dark at night\n\n"
                          "[installation]\n# which build\nchannel=beta\nthis line is odd\n\n"
                          "[network]\nca_file=/etc/ca.pem\n")
            << QByteArray("; my settings\n[ui]\nskin=midnight_dark # dark at night\n\n"
                          "[installation]\n# which build\nchannel=beta\nthis line is odd\n"
                          "device_key=KEY\n\n[network]\nca_file=/etc/ca.pem\n");
        // The unfinished last line is completed first, and the added lines take over the file's
        // CRLF ends.
        QTest::newRow("no such group, no final line end")
            << QByteArray("[ui]\r\n; keep\r\nskin=classic")
            << QByteArray("[ui]\r\n; keep\r\nskin=classic\r\n\r\n[installation]\r\n"
                          "device_key=KEY\r\n");
        // An empty value counts as no key. It is filled in place, since a second device_key line
        // would leave two entries in the group.
        QTest::newRow("empty key replaced where it stands")
            << QByteArray("[installation]\ndevice_key=\nchannel=x ; c\n")
            << QByteArray("[installation]\ndevice_key=KEY\nchannel=x ; c\n");
    }

    void deviceKeyKeepsTheRestOfTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = KHostConfig::filePath(QStringLiteral("sheetapp.ini"));
        if (!before.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
            f.close();
            // ReadOther is granted on purpose: the permission check below then proves that storing
            // the key narrows an existing file too.
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        const QString key = collect(KCollectDetailDeviceKey);
        QVERIFY2(!QUuid::fromString(key).isNull(), qPrintable(key));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The replacement is case-sensitive, so it changes the placeholder KEY but not the name
        // device_key.
        QCOMPARE(f.readAll(), QByteArray(after).replace("KEY", key.toLatin1()));
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Made once: asked again, the same key, and the file is not touched.
        const QDateTime written = QFileInfo(path).lastModified();
        QCOMPARE(collect(KCollectDetailDeviceKey), key);
        QCOMPARE(QFileInfo(path).lastModified(), written);
    }

    void nullArguments()
    {
        // There is no result to check here; the test passes this line by returning from it.
        _zeo_GetCollectDetail(KCollectDetailChannel, nullptr);
        QVERIFY(_zeo_GetUserInformation(nullptr) != 0);
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
