// Report inputs shared by the report tests. The expected files under expected/ were
// written for exactly these inputs.
#pragma once

#include "core/reports/submission_report.h"
#include "tests/support/test_support.h"

#include <ostream>
#include <string>
#include <vector>

namespace veltrop::test {

struct ReportCase {
    std::string name; // names expected/<name>.txt and expected/<name>.htm
    std::string reportName;
    std::string reportUrl;
    std::string date;
    SiteRunResults results;
    SiteRecord site;

    SubmissionReport report() const { return {results, site, reportName, reportUrl, date}; }
};

inline void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

inline SiteRecord caseSite(std::string url, std::string title, std::string category,
                           std::array<std::string, 18> keys) {
    SiteRecord site;
    site.fullUrl = std::move(url);
    site.title = std::move(title);
    site.category = std::move(category);
    site.keys = std::move(keys);
    site.email = "owner@example.test";
    return site;
}

// Both lists full, some keywords empty, a title holding "<b>" and "&".
// No successful engine, every keyword empty, the placeholder category.
// No failed engine, an empty report name and an empty report URL.
inline std::vector<ReportCase> reportCases() {
    return {
        {"both_lists",
         "Veltrop",
         "http://www.norvane.example/",
         "12/16/26",
         {{"AltaVista", "Excite", "HotBot", "Infoseek"},
          {"Lycos", "Skipped: Magellan", "Timed Out: WebCrawler"},
          "9:30:00 PM",
          "9:41:07 PM",
          "Widgets for every need. Fast delivery. "},
         caseSite("http://www.example.com/shop/", "Best <b>Widgets</b> & Co", "Business & Economy",
                  {"widgets", "gadgets", "", "tools", "", "", "", "", "", "", "", "", "", "", "",
                   "", "", "last"})},
        {"no_success",
         "Acme Promotions",
         "https://acme.example/reports",
         "01/02/27",
         {{}, {"Excite", "Lycos"}, "10:00:00 AM", "10:00:59 AM", "No Description Entered"},
         caseSite("https://a.example", "Plain", "SELECT A CATEGORY ", {})},
        {"no_failed",
         "",
         "",
         "1.2.2027",
         {{"A Engine", "B Engine", "C Engine"}, {}, "23:59:59", "00:00:01", "One line "},
         caseSite("http://b.example/", "Bee", "Arts",
                  {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11", "k12", "k13",
                   "k14", "k15", "k16", "k17", "k18"})},
    };
}

inline std::string expectedFile(const std::string& name) {
    return readBytes(sourceDir() + "/tests/reports/expected/" + name);
}

// Splits at CR LF; every line must end with one (a stray CR or LF stays in its line).
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace veltrop::test
