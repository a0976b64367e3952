#include "kdomainmgr.h"

#include "khostconfig.h"

#include <QCoreApplication>
#include <QPointer>

KDomainMgr::KDomainMgr(QObject* parent) : QObject(parent) {}

KDomainMgr::~KDomainMgr() = default;

KDomainMgr* KDomainMgr::instance()
{
    static QPointer<KDomainMgr> mgr;
    if (!mgr && QCoreApplication::instance())
        mgr = new KDomainMgr(QCoreApplication::instance());
    return mgr;
}

QString KDomainMgr::getDomainUrl(const QString& key) const
{
    if (key.isEmpty())
        return QString();
    // Read on every call: the file is small and may change while the host runs.
    const auto settings = KHostConfig::open(QStringLiteral("sheetapp.ini"));
    QString url = settings->value(QStringLiteral("domains/") + key).toString().trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
