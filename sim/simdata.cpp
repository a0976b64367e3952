/*
 * Serves fixed tables and repeatable made-up market data, all held in memory. Each table is a
 * function-local static built on first use, so the references and pointers that the lookups return
 * stay valid while the program runs. Daily prices come from a pseudo-random walk seeded by the
 * security code: barsOf builds one bar per entry of tradingDays, caches the series under a mutex,
 * and valueOf turns a bar or a table field into JSON. The tables are tied together by plain
 * strings: a function's privilege is a product's pid, and an app package's archive name is a key
 * of packageFile.
 */
#include "simdata.h"

#include "simfiles.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace simdata
{

// The reply starts as a success and each branch changes only what differs, so a new id needs no
// more than its own fields.
Json::Value templateLookup(const std::string& scriptId)
{
    Json::Value reply(Json::objectValue);
    reply["result"] = "ok";
    reply["msg"] = "success";
    if (scriptId == "20230817") {
        reply["data"] = 4711;
    } else if (scriptId == "20230901") {
        reply["data"] = 4712;
    } else if (scriptId == "20231015") {
        reply["data"] = 5120;
    } else if (scriptId == "20230818") {
        // The service's own refusal.
        reply["msg"] = "template is offline";
        // The refusal shows only in msg and in the zero, because result keeps the "ok" set at the
        // top.
        reply["data"] = 0;
    } else if (scriptId == "20230819") {
        // Here result and msg both report success and the zero id is the only sign that there is
        // no template.
        reply["data"] = 0;
    } else if (scriptId == "20230820") {
        // A string instead of a number, and one that starts with digits: a lenient parser would
        // read 4711 from it, a strict one rejects it.
        reply["data"] = "4711a";
    } else {
        // Only an unlisted id changes result itself.
        reply["result"] = "error";
        reply["msg"] = "template not found";
        reply["data"] = 0;
    }
    return reply;
}

const std::vector<Security>& securities()
{
    // Fields follow the order of Security. A share count of 0.0, as for the indices and bonds,
    // means there is none, and valueOf then gives null for turnover and total_mv. The code seeds
    // the price walk, so editing a code changes that security's whole history, while editing
    // basePrice scales it. dsSearch reads the exchange from the last two characters of the code.
    static const std::vector<Security> list = {
        {"600000.SH", "浦江发展银行", "stock", "Banks", "1999-11-10", 7.85, 29352.0},
        {"600009.SH", "沪东机场", "stock", "Transport", "1998-02-18", 38.2, 2488.0},
        {"600016.SH", "民泰银行", "stock", "Banks", "2000-12-19", 3.92, 43782.0},
        {"600028.SH", "中原石化", "stock", "Energy", "2001-08-08", 6.1, 121071.0},
        {"600030.SH", "华信证券", "stock", "Brokers", "2003-01-06", 21.4, 14821.0},
        {"600036.SH", "招远银行", "stock", "Banks", "2002-04-09", 33.6, 25220.0},
        {"600048.SH", "保宁地产", "stock", "Real estate", "2006-07-31", 9.4, 11964.0},
        {"600104.SH", "上嘉汽车", "stock", "Autos", "1997-11-25", 14.3, 11683.0},
        {"600276.SH", "恒远医药", "stock", "Pharma", "2000-10-18", 46.9, 6379.0},
        {"600519.SH", "贵台酒业", "stock", "Beverages", "2001-08-27", 1580.0, 1256.0},
        {"600585.SH", "海岳水泥", "stock", "Materials", "2002-02-07", 24.7, 5299.0},
        {"600690.SH", "青岛家电", "stock", "Appliances", "1993-11-19", 25.8, 9437.0},
        {"600887.SH", "伊和乳业", "stock", "Food", "1996-03-12", 27.3, 6366.0},
        {"601088.SH", "中煤能源集团", "stock", "Energy", "2007-10-09", 38.5, 19869.0},
        {"601166.SH", "兴泰银行", "stock", "Banks", "2007-02-05", 17.2, 20774.0},
        {"601318.SH", "平和保险", "stock", "Insurance", "2007-03-01", 45.1, 18280.0},
        {"601398.SH", "工商联合银行", "stock", "Banks", "2006-10-27", 5.9, 356406.0},
        {"601888.SH", "中旅免税", "stock", "Retail", "2009-10-15", 72.4, 2069.0},
        {"603259.SH", "药明科创", "stock", "Pharma", "2018-05-08", 52.6, 2970.0},
        {"688981.SH", "中芯微电子", "stock", "Semiconductors", "2020-07-16", 48.3, 7952.0},
        {"000001.SZ", "平和银行", "stock", "Banks", "1991-04-03", 10.6, 19406.0},
        {"000002.SZ", "万润地产", "stock", "Real estate", "1991-01-29", 8.7, 11930.0},
        {"000333.SZ", "美达电器", "stock", "Appliances", "2013-09-18", 63.2, 6980.0},
        {"000651.SZ", "格力电工", "stock", "Appliances", "1996-11-18", 39.8, 5631.0},
        {"000725.SZ", "京东光电", "stock", "Electronics", "2001-01-12", 4.1, 37650.0},
        {"000858.SZ", "五粮春酒业", "stock", "Beverages", "1998-04-27", 142.5, 3882.0},
        {"002415.SZ", "海康视讯", "stock", "Electronics", "2010-05-28", 31.7, 9330.0},
        {"002594.SZ", "比远汽车", "stock", "Autos", "2011-06-30", 245.0, 2911.0},
        {"300059.SZ", "东方资讯", "stock", "Brokers", "2010-03-19", 15.2, 15768.0},
        {"300750.SZ", "宁川时代", "stock", "Batteries", "2018-06-11", 186.0, 4399.0},
        {"000300.SH", "沪深三百指数", "index", "Index", "2005-04-08", 3650.0, 0.0},
        {"000016.SH", "上证五十指数", "index", "Index", "2004-01-02", 2480.0, 0.0},
        {"399001.SZ", "深证成份指数", "index", "Index", "1995-01-23", 10350.0, 0.0},
        {"399006.SZ", "创业板指数", "index", "Index", "2010-06-01", 2090.0, 0.0},
        {"510300.SH", "三百指数基金", "fund", "ETF", "2012-05-28", 3.78, 9120.0},
        {"510050.SH", "五十指数基金", "fund", "ETF", "2005-02-23", 2.55, 14300.0},
        {"159915.SZ", "创业板基金", "fund", "ETF", "2011-12-09", 2.05, 8700.0},
        {"019666.SH", "国债二二零八", "bond", "Government bonds", "2022-04-15", 101.2, 0.0},
        {"113050.SH", "南银转债", "bond", "Convertible bonds", "2021-06-22", 124.6, 0.0},
        {"128136.SZ", "立信转债", "bond", "Convertible bonds", "2020-11-12", 118.3, 0.0},
    };
    return list;
}

// Linear search with an exact, case-sensitive match on the full code: "600000.SH" is found,
// "600000" gives null. The pointer goes into the static table and must not be freed.
const Security* findSecurity(const std::string& code)
{
    for (const Security& s : securities())
        if (s.code == code)
            return &s;
    return nullptr;
}

const std::vector<DataFunc>& functions()
{
    // valueOf picks its formula by comparing these names, so a new row also needs a branch there,
    // or each request for it yields null. The fourth field must be a pid from privilegeProducts,
    // since users are checked against it before they get values.
    static const std::vector<DataFunc> list = {
        {"name", "Security name", false, "qel_basic", ""},
        {"industry", "Industry", false, "qel_basic", ""},
        {"list_date", "Listing date", false, "qel_basic", ""},
        {"open", "Opening price", true, "qel_basic", "CNY"},
        {"high", "Highest price", true, "qel_basic", "CNY"},
        {"low", "Lowest price", true, "qel_basic", "CNY"},
        {"close", "Closing price", true, "qel_basic", "CNY"},
        {"pct_chg", "Change", true, "qel_basic", "%"},
        {"volume", "Volume", true, "qel_basic", "shares"},
        {"amount", "Turnover value", true, "qel_basic", "CNY"},
        {"turnover", "Turnover rate", true, "qel_pro", "%"},
        {"total_mv", "Total market value", false, "qel_pro", "CNY"},
        {"pe_ttm", "Price to earnings (TTM)", false, "qel_pro", ""},
        {"pb", "Price to book", false, "qel_pro", ""},
    };
    return list;
}

// Exact match, unlike the substring filter in dsFuncs; null tells the caller that the function
// does not exist.
const DataFunc* findFunction(const std::string& name)
{
    for (const DataFunc& f : functions())
        if (f.name == name)
            return &f;
    return nullptr;
}

const std::vector<std::string>& tradingDays()
{
    // The lambda runs once, on the first call, and the language makes that first call thread-safe.
    // Later calls return the same sorted list.
    static const std::vector<std::string> days = [] {
        std::vector<std::string> out;
        struct tm tm = {};
        // tm_year counts from 1900 and tm_mon stays 0, which is January, so the walk starts on 2
        // January 2025.
        tm.tm_year = 2025 - 1900;
        tm.tm_mday = 2;
        // Working in UTC keeps every day at 86400 seconds, with no clock change that could skip or
        // repeat a date. The limit of 400 is only a backstop, as the check on the year ends the
        // loop first.
        for (time_t t = timegm(&tm); out.size() < 400; t += 86400) {
            struct tm d;
            gmtime_r(&t, &d);
            if (d.tm_year != 2025 - 1900)
                break;
            // Only weekends are left out, not public holidays. 2 and 3 January 2025 get indices 0
            // and 1, the 4th and 5th are skipped, and Monday the 6th gets index 2.
            if (d.tm_wday == 0 || d.tm_wday == 6)
                continue;
            char buf[32];
            // Zero padding gives all dates the same width, so comparing them as strings orders
            // them by time, which dsValuesByTime relies on.
            snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday);
            out.emplace_back(buf);
        }
        return out;
    }();
    return days;
}

// The list holds the 260 weekdays from 2 January to 31 December 2025, so this is 259.
int latestDayIndex()
{
    return static_cast<int>(tradingDays().size()) - 1;
}

namespace
{

// Prices are kept unrounded here; valueOf rounds on the way out, so rounding errors do not build
// up along the walk.
struct Bar {
    double open, high, low, close, volume;
};

// A fixed random walk per security (own generator: the same numbers on every build).
const std::vector<Bar>& barsOf(const Security& security)
{
    static std::mutex mutex;
    static std::map<std::string, std::vector<Bar>> cache;
    // Held through lookup, building and insertion, so two threads asking for the same new security
    // cannot both change the map. The returned reference outlives the lock because map nodes do
    // not move and entries are neither erased nor altered after insertion.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(security.code);
    if (it != cache.end())
        return it->second;
    // The seed mixes in the code byte by byte, so it depends on the text alone and not on table
    // order or on which security is asked for first. Unsigned arithmetic wraps by definition, and
    // the cast to unsigned char keeps the result the same where char is signed.
    uint64_t state = 1469598103934665603ull;
    for (char c : security.code)
        state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves the top 53 bits, as many as a double holds exactly, and the divisor is
        // 2 to the 53rd, so the result stays below 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0; // [0, 1)
    };
    std::vector<Bar> bars;
    double close = security.basePrice;
    // 4000 shares per million is 0.4 percent of the share count: 29352 million shares give a base
    // volume of 117,408,000. Securities without a share count use a flat 200 million.
    const double baseVolume = security.sharesMillion > 0 ? security.sharesMillion * 4000.0 : 2.0e8;
    for (size_t i = 0; i < tradingDays().size(); ++i) {
        // The open lies within 0.5 percent of the previous close, or of basePrice on the first
        // day, and the close within 2 percent of the open. Each bar draws five numbers in a fixed
        // order; adding, dropping or swapping a draw changes the data from that point on.
        const double open = close * (1.0 + (next() - 0.5) * 0.01);
        close = open * (1.0 + (next() - 0.5) * 0.04);
        // High starts from the larger of open and close and low from the smaller, so low <= open,
        // close <= high holds for each bar.
        const double high = std::max(open, close) * (1.0 + next() * 0.01);
        const double low = std::min(open, close) * (1.0 - next() * 0.01);
        // The factor runs from 0.5 up to 1.5. Rounding to a whole number here means the integer
        // cast in valueOf loses nothing.
        bars.push_back({open, high, low, close, std::round(baseVolume * (0.5 + next()))});
    }
    return cache.emplace(security.code, std::move(bars)).first->second;
}

// Two decimals, with halves rounded away from zero.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

} // namespace

// The day is checked before the function name, so an index out of range gives null even for fixed
// fields such as the name. Null also stands for a figure that the kind of security does not have.
Json::Value valueOf(const Security& security, const DataFunc& func, int day)
{
    const std::vector<Bar>& bars = barsOf(security);
    if (day < 0 || day >= static_cast<int>(bars.size()))
        return Json::Value();
    const Bar& b = bars[static_cast<size_t>(day)];
    const std::string& f = func.name;
    if (f == "name")
        return security.name;
    if (f == "industry")
        return security.industry;
    if (f == "list_date")
        return security.listDate;
    if (f == "open")
        return round2(b.open);
    if (f == "high")
        return round2(b.high);
    if (f == "low")
        return round2(b.low);
    if (f == "close")
        return round2(b.close);
    if (f == "volume")
        return Json::Value(static_cast<Json::Int64>(b.volume));
    if (f == "amount")
        return round2(b.volume * (b.open + b.close) / 2.0);
    if (f == "pct_chg") {
        // Day 0 has no previous close, so its own open is used. Both closes are unrounded, so a
        // client that recomputes the change from the rounded prices may differ in the last digit.
        const double prev = day > 0 ? bars[static_cast<size_t>(day - 1)].close : b.open;
        return round2((b.close / prev - 1.0) * 100.0);
    }
    // Shares traded as a percentage of all shares. With the volumes from barsOf this lies between
    // 0.2 and 0.6 percent.
    if (f == "turnover")
        return security.sharesMillion > 0
                   ? round2(b.volume / (security.sharesMillion * 1e6) * 100.0)
                   : Json::Value();
    if (f == "total_mv")
        return security.sharesMillion > 0 ? round2(b.close * security.sharesMillion * 1e6)
                                          : Json::Value();
    // Derived from basePrice, so it is the same on each day and falls between 6 and 36: 33.6
    // leaves 3.6 after the division by 30, which gives 9.6.
    if (f == "pe_ttm")
        return security.type == "stock" ? round2(6.0 + std::fmod(security.basePrice, 30.0))
                                        : Json::Value();
    // The same scheme with other limits: 33.6 leaves 5.6 after the division by 7, which gives 6.1.
    if (f == "pb")
        return security.type == "stock" ? round2(0.5 + std::fmod(security.basePrice, 7.0))
                                        : Json::Value();
    return Json::Value();
}

const std::vector<Privilege>& privilegeProducts()
{
    // dsPrivileges lists products in this order and shows the expiry date only to users who hold
    // the product.
    static const std::vector<Privilege> list = {
        {"qel_basic", "Basic market data", 1, "2027-12-31"},
        {"qel_pro", "Professional indicators", 2, "2027-06-30"},
    };
    return list;
}

std::vector<std::string> privilegesOf(const std::string& userId)
{
    // Ids are compared as text, so a long one is never squeezed through a number type. Any other
    // non-empty id gets the basic product, known user or not, and an empty id gets nothing.
    if (userId == "10001" || userId == "9007199254740993")
        return {"qel_basic", "qel_pro"};
    if (!userId.empty())
        return {"qel_basic"};
    return {};
}

namespace
{

// One package per run mode of the chooser, and the odd ones around them.
std::vector<App> fixedApps()
{
    using M = AppPackage::Md5;
    // A package may carry a page url, an archive name or both, with an empty string for the one it
    // lacks. Each archive name must be a key in packageFile, which otherwise hands back an empty
    // body. The last app's id equals kDataStoreAppKey in the data store code, so the two have to
    // change together.
    return {
        {"app_allmodes",
         "All run modes",
         "2.1",
         0,
         1,
         {
             {7, "9.0", "1.0.7", "/apps/allmodes/test/index.html", "", M::Right, ""},
             {1, "2.0", "1.0.6", "", "allmodes-audit.zip", M::Right, ""},
             {0, "2.1", "1.0.5", "/apps/allmodes/ready/index.html", "allmodes-ready.zip", M::Right,
              ""},
             {6, "1.9.3", "1.0.4", "/apps/allmodes/online/index.html", "", M::Right,
              "https://proxy.invalid/allmodes"},
             {6, "3.0", "1.1.0", "/apps/allmodes/new/index.html", "", M::Right, ""},
             {6, "2.0", "1.0.3", "", "allmodes-nomd5.zip", M::Empty, ""},
             {2, "2.0", "0.9.0", "/apps/allmodes/offline/index.html", "", M::Right, ""},
             {3, "2.0", "1.0.2", "/apps/allmodes/other/index.html", "", M::Right, ""},
         }},
        {"app_url",
         "Url package",
         "2.1",
         1,
         1,
         {{6, "2.0", "2.3.1", "/apps/url/index.html", "", M::Right, ""}}},
        {"app_full",
         "Full package",
         "2.1",
         0,
         0,
         {{6, "2.0", "3.0.0", "", "full.zip", M::Upper, ""}}},
        {"app_damaged",
         "Damaged package",
         "2.1",
         0,
         1,
         {{6, "2.0", "3.0.1", "", "damaged.zip", M::Wrong, ""}}},
        {"app_evil",
         "Climbing package",
         "2.1",
         0,
         1,
         {{6, "2.0", "3.0.2", "", "evil.zip", M::Right, ""}}},
        {"app_notzip",
         "Not a zip",
         "2.1",
         0,
         1,
         {{6, "2.0", "3.0.3", "", "notzip.zip", M::Right, ""}}},
        {"app_tooold",
         "Client too old",
         "2.1",
         0,
         1,
         {{6, "4.2", "5.0.0", "/apps/tooold/index.html", "", M::Right, ""},
          {1, "2.1.0.0.1", "5.0.0", "/apps/tooold/audit.html", "", M::Right, ""}}},
        {"app_offline",
         "Only offline packages",
         "2.1",
         0,
         1,
         {{2, "2.0", "1.0.0", "/apps/offline/index.html", "", M::Right, ""},
          {2, "2.0", "1.0.1", "", "full.zip", M::Right, ""}}},
        {"app_lowercookie",
         "Lower-case cookie header",
         "2.1",
         0,
         1,
         {{6, "2.0", "1.2.0", "/apps/lowercookie/index.html", "", M::Right, ""}}},
        {"AK31415926BDFHJM",
         "Dadu Verudevoz",
         "2.1",
         0,
         1,
         {{6, "2.0", "1.0.0", "/apps/datastore/index.html", "", M::Right, ""}}},
    };
}

// Thousands of packages, every run mode in turn.
App manyPackages()
{
    App many{"app_many", "Many packages", "2.1", 0, 1, {}};
    const int modes[] = {7, 1, 0, 6, 2, 3};
    // 3000 packages over six modes make 500 of each. Package 7, for example, gets modes[1], which
    // is status 1, with version 1.0.7 and page /apps/many/7.html.
    for (int i = 0; i < 3000; ++i)
        many.packages.push_back({modes[i % 6], "2.0", "1.0." + std::to_string(i),
                                 "/apps/many/" + std::to_string(i) + ".html", "",
                                 AppPackage::Md5::Right, ""});
    return many;
}

} // namespace

const std::vector<App>& apps()
{
    // Built once and never changed, so the pointers from findApp into this vector stay valid.
    static const std::vector<App> all = [] {
        std::vector<App> list = fixedApps();
        list.push_back(manyPackages());
        return list;
    }();
    return all;
}

const App* findApp(const std::string& appId)
{
    for (const App& a : apps())
        if (a.appId == appId)
            return &a;
    return nullptr;
}

namespace
{

// The title goes into the markup as it is, so it must be plain text without HTML characters. When
// opened, the page shows its query string and the type of window.OpenPlatform, which reads
// "undefined" if the host did not provide that object.
std::string packagePage(const std::string& title)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body><h1>" + title +
           "</h1><p>Run arguments: <code id=\"args\"></code></p>\n"
           "<p>Page object: <code id=\"object\"></code></p>\n"
           "<script>document.getElementById('args').textContent = location.search;\n"
           "document.getElementById('object').textContent = typeof window.OpenPlatform;"
           "</script>\n"
           "</body></html>\n";
}

} // namespace

const std::string& packageFile(const std::string& name)
{
    // All archives are built together on the first call and then kept, so repeated downloads
    // return the same bytes.
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> out;
        out["allmodes-audit.zip"] =
            simfiles::makeZip({{"index.html", packagePage("All run modes (audit)")}});
        out["allmodes-ready.zip"] =
            simfiles::makeZip({{"index.html", packagePage("All run modes (ready for audit)")}});
        out["allmodes-nomd5.zip"] =
            simfiles::makeZip({{"index.html", packagePage("All run modes (no checksum)")}});
        out["full.zip"] = simfiles::makeZip({
            {"index.html", packagePage("Full package")},
            {"js/app.js", "console.log('full package loaded');\n"},
        });
        // Served bytes and advertised MD5 differ (see apps(): Md5::Wrong).
        out["damaged.zip"] = simfiles::makeZip({{"index.html", packagePage("Damaged package")}});
        // The second entry's name starts with "..", so joined to the package folder it points
        // beside that folder and not into it.
        out["evil.zip"] = simfiles::makeZip({
            {"index.html", packagePage("Climbing package")},
            {"../evil", "this entry climbs out of the package folder\n"},
        });
        // Its package is marked Md5::Right in fixedApps, unlike the damaged one, so the fault lies
        // in the format and not in the checksum.
        out["notzip.zip"] = "this is not a zip archive\n";
        return out;
    }();
    // A static empty string, because the function returns a reference and an unknown name needs
    // something lasting to refer to.
    static const std::string none;
    auto it = files.find(name);
    return it == files.end() ? none : it->second;
}

} // namespace simdata
