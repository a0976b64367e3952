// The template service, the store's preview pages, the feedback site, url
// packages' pages and the CDN.

#include "servicesim_p.h"
#include "simdata.h"
#include "simreply.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace simutil;
using namespace simreply;

void ServiceSim::Private::templateLookup(LoggedRequest& e, httplib::Response& res)
{
    Json::Value out;
    if (e.queryValue("rmsp").empty() || !e.hasQueryItem("script_id")) {
        out = Json::Value(Json::objectValue);
        out["result"] = "error";
        out["msg"] = "rmsp and script_id are required";
        out["data"] = 0;
    } else {
        out = simdata::templateLookup(e.queryValue("script_id"));
    }
    jsonReply(res, out);
}

void ServiceSim::Private::htmlPage(const LoggedRequest& e, httplib::Response& res,
                                   const std::string& title)
{
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
        "</title>\n<style>body{font-family:sans-serif;margin:24px}"
        "td,th{border:1px solid #ccc;padding:4px 8px;text-align:left}"
        "table{border-collapse:collapse}</style></head>\n<body><h1>" +
        htmlEscape(title) + "</h1>\n<p>Path: <code id=\"path\">" + htmlEscape(e.path) +
        "</code></p>\n<table id=\"query\"><tr><th>key</th>"
        "<th>value</th></tr>\n";
    for (const auto& item : splitQuery(e.query))
        html += "<tr><td>" + htmlEscape(item.first) + "</td><td>" + htmlEscape(item.second) +
                "</td></tr>\n";
    html += "</table>\n</body></html>\n";
    res.set_content(html, kHtml);
}

void ServiceSim::Private::previewPage(LoggedRequest& e, httplib::Response& res)
{
    const std::string id = e.path.substr(9);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        res.status = 404;
        res.set_content("<!DOCTYPE html><html><body><h1>Not found</h1></body></html>", kHtml);
        return;
    }
    htmlPage(e, res, "Template " + id);
}

void ServiceSim::Private::feedbackPage(LoggedRequest& e, httplib::Response& res)
{
    htmlPage(e, res, "Feedback");
}

void ServiceSim::Private::appPage(LoggedRequest& e, httplib::Response& res)
{
    htmlPage(e, res, "App page " + e.path.substr(6));
}

void ServiceSim::Private::indexPage(LoggedRequest& e, httplib::Response& res)
{
    htmlPage(e, res, "servicesim");
}

void ServiceSim::Private::cdn(LoggedRequest& e, httplib::Response& res)
{
    const std::string rel = e.path.substr(5);
    if (startsWith(rel, "apps/")) {
        const std::string file = packageFile(rel.substr(5));
        if (!file.empty()) {
            res.set_content(file, "application/zip");
            return;
        }
    }
    // Files of --data DIR; nothing outside it.
    const bool climbs = rel.empty() || rel[0] == '/' || rel.find('\\') != std::string::npos ||
                        ("/" + rel + "/").find("/../") != std::string::npos;
    if (!options.dataDir.empty() && !climbs) {
        const std::string path = options.dataDir + "/" + rel;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            res.set_content(data.str(), "application/octet-stream");
            return;
        }
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
}
