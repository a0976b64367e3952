#pragma once
// The simulator's built-in data set: template table, securities, data functions,
// daily values, privileges and add-in apps. Everything is fixed, so answers repeat.

#include <json/value.h>

#include <string>
#include <vector>

namespace simdata
{

// Template service: the reply for a script id ("result"/"msg"/"data").
Json::Value templateLookup(const std::string& scriptId);

struct Security {
    std::string code; // "600000.SH"
    std::string name;
    std::string type; // "stock", "index", "fund", "bond"
    std::string industry;
    std::string listDate; // "1999-11-10"
    double basePrice;
    double sharesMillion;
};
const std::vector<Security>& securities();
const Security* findSecurity(const std::string& code);

struct DataFunc {
    std::string name;
    std::string title;
    bool timeSeries;       // has daily values (by-time requests)
    std::string privilege; // pid needed to read it
    std::string unit;
};
const std::vector<DataFunc>& functions();
const DataFunc* findFunction(const std::string& name);

// One trading day's value of a time-series function, or the latest value of any
// function; dates are "yyyy-MM-dd" between firstDay() and lastDay().
Json::Value valueOf(const Security& security, const DataFunc& func, int dayIndex);
const std::vector<std::string>& tradingDays();
int latestDayIndex();

struct Privilege {
    std::string pid;
    std::string name;
    int level;
    std::string expireDate;
};
const std::vector<Privilege>& privilegeProducts();
// Products a demo user holds (by user id).
std::vector<std::string> privilegesOf(const std::string& userId);

struct AppPackage {
    int status;
    std::string jsver;
    std::string appver;
    std::string url;     // relative to the simulator's origin; empty for none
    std::string fullpkg; // file name under "/cdn/apps/"; empty for none
    enum class Md5 { Right, Upper, Empty, Wrong } md5; // Upper: the same digest in capitals
    std::string proxyurl;
};
struct App {
    std::string appId;
    std::string name;
    std::string minjs;
    int scrmode;
    int empower;
    std::vector<AppPackage> packages;
};
const std::vector<App>& apps();
const App* findApp(const std::string& appId);

// Package files served on "/cdn/apps/<name>"; empty when unknown.
const std::string& packageFile(const std::string& name);

} // namespace simdata
