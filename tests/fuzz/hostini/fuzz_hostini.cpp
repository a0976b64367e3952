// The host's INI values as their readers take them: sheetapp.ini's domain table
// (KDomainMgr), credentials (the credential calls, then the plug-in's overrides from
// plugins.ini) and remembered sign-in (KAccount), plugins.ini's service addresses and
// trusted origins (the trust check of script pages), and the device key written into
// sheetapp.ini's text (KHostConfig::setValueInPlace), which must change no other setting.
// The input is a part list: sheetapp.ini first, then "@@ plugins.ini". Each input gets a
// configuration folder of its own, so no cached file is read.

#include "fuzzsupport.h"

#include "datastore/kdatastoreapiimpl.h"
#include "kaccountsdk.h"
#include "kdomainmgr.h"
#include "khttpheadervalue.h"
#include "kqelcredentials.h"
#include "kxjsapibrowserwidget.h"
#include "opensdk/network/kopensdkhost.h"
#include "ribbon/kfetchtemplateidproxy.h"
#include "scripthost/ktrustedorigins.h"

#include "khostconfig.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

namespace
{

void checkOrigin(const QString& origin)
{
    // An origin is its own origin: two different sites never share one text.
    const QString again = tmplhost::originOf(QUrl(origin));
    if (again != origin)
        fuzz::fail("an origin does not read back as itself",
                   origin + QStringLiteral(" -> ") + again);
}

void checkAddress(const QString& address, const char* what)
{
    if (address.endsWith(QLatin1Char('/')))
        fuzz::fail(what, address);
}

QMap<QString, QVariant> settingsOf(const QString& path, const QByteArray& text, bool* ok = nullptr)
{
    fuzz::writeFile(path, text);
    QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    if (ok)
        *ok = settings.status() == QSettings::NoError;
    return values;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void checkDeviceKeyEdit(const QString& file)
{
    const QByteArray old = contentOf(file);
    bool wellFormed = false;
    const QMap<QString, QVariant> before =
        settingsOf(file + QStringLiteral(".before"), old, &wellFormed);
    // A file whose end swallows what is added after it (an open quote) is left out: no
    // edit of it could read back.
    const auto probe = settingsOf(file + QStringLiteral(".probe"), old + "\n[fuzzprobe]\nk=v\n");
    if (!wellFormed || probe.value(QStringLiteral("fuzzprobe/k")) != QStringLiteral("v"))
        return;
    const QString key = QStringLiteral("installation/device_key");
    const QString value = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    if (!KHostConfig::setValueInPlace(QStringLiteral("sheetapp.ini"), key, value))
        return;
    QMap<QString, QVariant> after = settingsOf(file + QStringLiteral(".after"), contentOf(file));
    if (after.take(key).toString() != value)
        fuzz::fail("the device key does not read back");
    QMap<QString, QVariant> others = before;
    others.remove(key);
    if (after != others)
        fuzz::fail("writing the device key changed another setting",
                   QString::fromUtf8(old.left(500)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int serial = 0;
    const QString home = fuzz::scratchDir() + QStringLiteral("/config-%1").arg(++serial);
    QDir().mkpath(home + QStringLiteral("/sheetapp"));
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    for (const fuzz::Part& part :
         fuzz::splitParts(fuzz::inputBytes(data, size), QStringLiteral("sheetapp.ini"))) {
        QByteArray bytes = part.bytes;
        if (part.name == QLatin1String("plugins.ini")) {
            // The plug-in's own group is named after its module file (here, this program).
            bytes.replace("[tmplhost]", "[" + opensdk::pluginSettingsGroup().toUtf8() + "]");
        } else if (part.name != QLatin1String("sheetapp.ini")) {
            continue;
        }
        fuzz::writeFile(home + QStringLiteral("/sheetapp/") + part.name, bytes);
    }

    KDomainMgr domains;
    for (const char* key : {"openapi", "openmob", "account"})
        checkAddress(domains.getDomainUrl(QLatin1String(key)), "a domain with a trailing slash");

    for (const char* service : {"account", "openplat"}) {
        const QString id =
            qel::nimbus::rpcQueryQelAccessID(QStringLiteral("pc-office"), QLatin1String(service));
        const QString secret = qel::nimbus::rpcQueryQelSecretKey(QStringLiteral("pc-office"),
                                                                 QLatin1String(service), id);
        if (id.isEmpty() && !secret.isEmpty())
            fuzz::fail("a secret answered without its access id");
        if (!khttp::isSafeHeaderValue(id))
            fuzz::fail("an access id that would not stay one header", id);
        if (!qel::nimbus::rpcQueryQelSecretKey(QStringLiteral("pc-office"), QLatin1String(service),
                                               id + QStringLiteral("x"))
                 .isEmpty())
            fuzz::fail("a secret answered for another access id");
    }
    // The remembered sign-in; its user id names the picture's file.
    kacctoutsdk::KAccount account(QStringLiteral("revavava"));
    account.reload();
    const QString picture = account.userInfo().avatarPath;
    if (!picture.isEmpty() && (picture.contains(QStringLiteral("..")) ||
                               !picture.startsWith(home + QStringLiteral("/sheetapp/avatars/"))))
        fuzz::fail("the user's picture is looked for outside the avatars folder", picture);
    if (account.isLogin() && account.userId() != account.userId().trimmed())
        fuzz::fail("a user id with white space around it");
    // The session goes out as the cookie qel_sid.
    if (account.isLogin() && !khttp::isCookieValue(account.loginInfo().sessionId))
        fuzz::fail("a remembered session id that a cookie cannot hold",
                   account.loginInfo().sessionId);

    (void)opensdk::platformCredentials(QStringLiteral("openplat"),
                                       QStringLiteral("openplat_accessId"),
                                       QStringLiteral("openplat_secretKey"));
    (void)opensdk::platformCredentials(QStringLiteral("account"), QStringLiteral("auth_accessId"),
                                       QStringLiteral("auth_secretKey"));

    checkAddress(tmplhost::KFetchTemplateIdProxy::templateServiceUrl(),
                 "a template service address with a trailing slash");
    checkAddress(tmplhost::KDataStoreApiImpl::baseUrl(),
                 "a data-store address with a trailing slash");

    const QStringList origins = tmplhost::configuredTrustedOrigins();
    const QUrl given(QStringLiteral("https://given.example/page.html"));
    for (const QString& origin : origins) {
        checkOrigin(origin);
        KxJsFrameInfo frame;
        frame.securityOrigin = QUrl(origin);
        const QUrl page(origin == QLatin1String("file://")
                            ? QStringLiteral("file:///p/index.html")
                            : origin + QStringLiteral("/index.html"));
        if (!tmplhost::isTrustedDocument(given, frame, page))
            fuzz::fail("a listed origin's page is not trusted", origin);
        frame.mainFrame = false;
        if (tmplhost::isTrustedDocument(given, frame, page))
            fuzz::fail("a sub-frame is trusted", origin);
    }
    // The device key is written into the file's text: every other setting stays as it was.
    checkDeviceKeyEdit(KHostConfig::filePath(QStringLiteral("sheetapp.ini")));
    QDir(home).removeRecursively();
    return 0;
}
