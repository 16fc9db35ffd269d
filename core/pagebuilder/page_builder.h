// The Page Builder page: a META-tag page built from a title, sixteen keywords and a
// description, written where the user chooses.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace veltrop {

class Platform;
struct SiteRecord;

struct PageFields {
    std::string title;                // pbtitleedit
    std::array<std::string, 16> keys; // pbkey1edit … pbkey16edit
    std::string description;          // pbdescedit, one line
    std::string homeUrl = "http://";  // pburledit
    std::string image;                // pnimage
    bool autoForward = false;         // forwardcheck, saved as PBForward
};

// Puts a text that may hold several lines into a one-line field: the lines joined by one
// blank each, with no blank after the last.
std::string oneLine(std::string_view text);

// Entering the page: title, keywords 1 to 16 and the description are taken from the
// site record (the description's lines joined into one line); the home page, the image
// and the auto-forward switch stay as they are.
void enterPageBuilder(PageFields& fields, const SiteRecord& site);

// The refusal of "Generate" for these fields, or an empty text when they may be written.
std::string pageValidationMessage(const PageFields& fields);

// The page as written, each line ended by CR LF. makerHomePage is the credit line's link.
std::string buildPage(const PageFields& fields, std::string_view makerHomePage);

// "Generate": validates, asks for the file, writes the page and says so. Every message
// goes to platform.showMessage. Returns the file written, or an empty text when nothing
// was written (refused, cancelled, or the file could not be written).
std::string generatePage(const PageFields& fields, std::string_view makerHomePage,
                         Platform& platform);

} // namespace veltrop
