// What a submission run hands to the automatic reports after each site it handled.
#pragma once

#include "core/site/site_record.h"

#include <string>
#include <vector>

namespace veltrop {

class Platform;

// The results of the site the run handled last, as the reports read them.
struct SiteRunResults {
    std::vector<std::string> successList; // sorted, as the run shows it
    std::vector<std::string> failedList;  // sorted, with "Skipped: " and "Timed Out: " entries
    std::string startTime;                // the start of the whole run, long time format
    std::string endTime;                  // set just before each automatic report
    std::string joinedDescription;        // "No Description Entered" when the memo was empty
};

// The automatic reports of one site, written in the order HTML, text, e-mail. A failure
// is thrown (std::exception) and ends the run early with its message.
class AutoReports {
public:
    virtual ~AutoReports() = default;
    virtual void saveHtml(const SiteRunResults& results, const SiteRecord& site) = 0;
    virtual void saveText(const SiteRunResults& results, const SiteRecord& site) = 0;
    // Mails the report to the site's e-mail address; its messages and its sound go to user
    // (the run hands in one that speaks through the run's own observer). Returns false,
    // sending nothing, when the mail settings are not all filled in; the run then shows
    // the red label text "Cannot Auto-Mail - Settings not filled in" and goes on.
    virtual bool sendMail(const SiteRunResults& results, const SiteRecord& site,
                          Platform& user) = 0;
};

} // namespace veltrop
