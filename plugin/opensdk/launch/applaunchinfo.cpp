#include "opensdk/launch/applaunchinfo.h"

namespace opensdk
{

void registerAppLaunchInfoType()
{
    qRegisterMetaType<AppLaunchInfo>("opensdk::AppLaunchInfo");
}

bool isWellFormedVersion(const QString& text)
{
    // The same as an exact match of "[0-9]{1,9}(\\.[0-9]{1,9}){0,4}", without a regular
    // expression per call: versions are compared for every package of a reply.
    int groups = 1;
    int digits = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9') {
            if (++digits > 9)
                return false;
        } else if (u == '.') {
            if (digits == 0 || ++groups > 5)
                return false;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0;
}

namespace
{

// The value of the group that starts at *pos of a well-formed version, moving *pos past
// it and its dot; 0 once the text is used up (the padding of the shorter version). Nine
// digits at most always fit.
uint nextGroup(const QString& text, int* pos)
{
    uint value = 0;
    const int size = text.size();
    while (*pos < size && text.at(*pos) != QLatin1Char('.'))
        value = value * 10 + uint(text.at((*pos)++).unicode() - '0');
    ++*pos;
    return value;
}

} // namespace

int compareVersion(const QString& a, const QString& b, bool* ok)
{
    if (ok)
        *ok = true;
    if (!isWellFormedVersion(a) || !isWellFormedVersion(b)) {
        if (ok)
            *ok = false;
        return -1;
    }
    // Group by group, the shorter padded with zeros; read in place, since versions are
    // compared for every package of a reply.
    int left = 0;
    int right = 0;
    while (left < a.size() || right < b.size()) {
        const uint l = nextGroup(a, &left);
        const uint r = nextGroup(b, &right);
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}

QList<AppLaunchInfo> parseAppLaunchInfos(const QVariantMap& result)
{
    const QVariantList urls = result.value(QStringLiteral("urls")).toList();
    const QString minjs = result.value(QStringLiteral("minjs")).toString();
    const QVariant scrmode = result.value(QStringLiteral("scrmode"));
    const QVariant empower = result.value(QStringLiteral("empower"));
    const int scrMode = scrmode.isValid() ? scrmode.toInt() : 0;
    const int empowerValue = empower.isValid() ? empower.toInt() : 1;
    const bool minjsOk = isWellFormedVersion(minjs);

    QList<AppLaunchInfo> list;
    list.reserve(urls.size());
    for (const QVariant& element : urls) {
        // Read as a map: an element that is none reads as an empty package (status 0, no
        // versions), which is listed but never supported, so it cannot run.
        const QVariantMap pkg = element.toMap();
        const int status = pkg.value(QStringLiteral("status")).toInt();
        if (status == 2)
            continue;
        const QString jsver = pkg.value(QStringLiteral("jsver")).toString();
        AppLaunchInfo info;
        info.jsVer = jsver;
        if (pkg.contains(QStringLiteral("fullpkg"))) {
            info.fullPkg = pkg.value(QStringLiteral("fullpkg")).toString();
            info.md5 = pkg.value(QStringLiteral("md5")).toString();
        } else {
            info.url = pkg.value(QStringLiteral("url")).toString();
        }
        info.proxyUrl = pkg.value(QStringLiteral("proxyurl")).toString();
        info.runMode = status;
        info.appVer = pkg.value(QStringLiteral("appver")).toString();
        info.empower = empowerValue;
        info.scrMode = scrMode;
        if (status == 7) {
            info.supported = true;
        } else {
            bool ok = false;
            const int order = compareVersion(jsver, minjs, &ok);
            info.supported = minjsOk && ok && order <= 0;
        }
        list.append(info);
    }
    return list;
}

} // namespace opensdk
