// The host's INI values as their readers take them: sheetapp.ini's domain table
// (KDomainMgr), credentials (the credential calls, then the plug-in's overrides from
// plugins.ini) and remembered sign-in (KAccount), and plugins.ini's service addresses and
// trusted origins (the trust check of script pages). The input is a part list: sheetapp.ini first,
// then "@@ plugins.ini". Each input gets a configuration folder of its own, so no cached file is
// read.

#include "fuzzsupport.h"

#include "datastore/kdatastoreapiimpl.h"
#include "kaccountsdk.h"
#include "kdomainmgr.h"
#include "kqelcredentials.h"
#include "kxjsapibrowserwidget.h"
#include "opensdk/network/kopensdkhost.h"
#include "ribbon/kfetchtemplateidproxy.h"
#include "scripthost/ktrustedorigins.h"

#include <QDir>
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
    QDir(home).removeRecursively();
    return 0;
}
