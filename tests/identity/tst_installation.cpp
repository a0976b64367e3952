// The host core's installation details, read from sheetapp.ini.

#include "khostconfig.h"
#include "kinstallation.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QUuid>
#include <QtTest>

namespace
{

QString takeString(BSTR text)
{
    const QString value =
        text ? QString::fromUtf16(reinterpret_cast<const ushort*>(text), int(SysStringLen(text)))
             : QString();
    SysFreeString(text);
    return value;
}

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
        QCOMPARE(info->Release(), ULONG(0));
    }

    // Nothing configured: no channel, the program's own version, and a device key made
    // once and kept in the file.
    void unsetValues()
    {
        bool isNull = false;
        collect(KCollectDetailChannel, &isNull);
        QVERIFY(isNull);
        collect(77, &isNull);
        QVERIFY(isNull);

        IKUserInformation* info = nullptr;
        QCOMPARE(_zeo_GetUserInformation(&info), 0);
        BSTR version = reinterpret_cast<BSTR>(1);
        QCOMPARE(info->get_Version(&version), S_FALSE);
        QVERIFY(!version);
        QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
        QCOMPARE(info->get_Version(&version), S_OK);
        QCOMPARE(takeString(version), QStringLiteral("3.2.1"));
        info->Release();

        const QString key = collect(KCollectDetailDeviceKey);
        QVERIFY2(!QUuid::fromString(key).isNull(), qPrintable(key));
        QCOMPARE(collect(KCollectDetailDeviceKey), key);
        const QString path = KHostConfig::filePath(QStringLiteral("sheetapp.ini"));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("installation/device_key").toString(),
                 key);
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    void nullArguments()
    {
        _zeo_GetCollectDetail(KCollectDetailChannel, nullptr);
        QVERIFY(_zeo_GetUserInformation(nullptr) != 0);
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
