/*
 * Fills the Page Builder fields from a site record, checks them, and renders a fixed HTML page
 * with the title, description, keywords and home page spliced into literal markup. PageText
 * collects the page line by line with CR LF endings, and buildPage emits the whole page in one
 * pass. generatePage validates first, then asks for a file, and builds and writes the page only
 * once a path has been chosen.
 */
#include "core/pagebuilder/page_builder.h"

#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/base/text.h"
#include "core/site/site_record.h"

namespace veltrop {

namespace {

// take moves the text out, so it is called once, after the last line.
class PageText {
public:
    // Appends the pieces as one line ended by CR LF.
    template <class... Pieces> void line(const Pieces&... pieces) {
        (text_.append(std::string_view(pieces)), ...);
        // Every line, the last one included, gets CR LF, so the page ends with a line break.
        text_ += "\r\n";
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// K1 to K16 joined by ", ", empty ones included.
std::string keywordList(const PageFields& f) {
    std::string out;
    for (std::size_t i = 0; i < f.keys.size(); ++i) {
        // The separator goes before every key but the first, and empty keys still count. Keys "a",
        // "", "b" and thirteen empties give "a, , b, " and so on, always with fifteen separators.
        if (i > 0)
            out += ", ";
        out += f.keys[i];
    }
    return out;
}

// T, D, K1 … K16 joined by single blanks.
std::string wordRun(const PageFields& f) {
    // No key or field is skipped when empty. A title "T", a description "D" and sixteen empty keys
    // give "T D" followed by sixteen blanks.
    std::string out = f.title;
    out += ' ';
    out += f.description;
    for (const auto& k : f.keys) {
        out += ' ';
        out += k;
    }
    return out;
}

// The table tag is split over two lines, and the CR LF written between them is the only whitespace
// separating the two attribute groups.
constexpr std::string_view kTableOpen =
    "<table border=\"4\" width=\"70%\" cellspacing=\"0\" cellpadding=\"0\" bordercolor=\"#000080\"";
constexpr std::string_view kTableColours =
    "bordercolorlight=\"#0000C6\" bordercolordark=\"#000080\">";

} // namespace

std::string oneLine(std::string_view text) {
    std::string out;
    // Each line is followed by a blank, and the trailing blank is removed afterwards. The lines
    // "a" and "b" become "a b " and then "a b".
    for (const auto& line : splitLines(text)) {
        out += line;
        out += ' ';
    }
    // When there are no lines, out is empty and there is nothing to remove.
    if (!out.empty())
        out.pop_back();
    return out;
}

void enterPageBuilder(PageFields& fields, const SiteRecord& site) {
    fields.title = site.title;
    // Only the title, the keys and the description are overwritten; homeUrl, image and autoForward
    // are left as they are.
    for (std::size_t i = 0; i < fields.keys.size(); ++i)
        fields.keys[i] = site.keys[i];
    fields.description = oneLine(site.description);
}

std::string pageValidationMessage(const PageFields& fields) {
    if (fields.title.empty())
        return "You Must Enter a Site Title.";
    if (fields.homeUrl == "http://")
        return "You Must Enter your home page, or a page this file will link to.";
    return {};
}

std::string buildPage(const PageFields& f, std::string_view makerHomePage) {
    const std::string& T = f.title;
    const std::string& D = f.description;
    const std::string& U = f.homeUrl;
    const std::string& I = f.image;
    const std::string& K1 = f.keys[0];
    // The word run is built once and then written four times: once in the first table and three
    // times in the second.
    const std::string run = wordRun(f);

    PageText p;
    p.line("<html>");
    p.line("<head><scrolling=\"no\">");
    p.line("<META name=\"description\" content=\"", D, "\">");
    p.line("<META name=\"keywords\" content=\"", keywordList(f), "\">");
    p.line("<TITLE>", T, "</TITLE>");
    // With autoForward set, the head gets a script that sets window.location to U, and the body
    // later gets a notice with a manual link.
    if (f.autoForward) {
        p.line("<script language=\"JavaScript\">");
        p.line("bName = navigator.appName;");
        p.line("if (bName == \"Netscape\" )");
        p.line("window.location=\"", U, "\";");
        p.line("else");
        p.line("window.location=\"", U, "\"");
        p.line("</script>");
    }
    p.line("</head>");
    p.line("<body bgcolor=\"#000000\">");
    p.line("<div align=\"center\"><center>");
    p.line("<!-- ", T, " -->");
    // Keys 1 to 3 go into the hidden input's name and keys 4 to 6 into its value; the other keys
    // appear only in the keyword list and the word run.
    p.line("<input type=\"hidden\" name=\"", K1, ", ", f.keys[1], ", ", f.keys[2], "\"value=\"",
           f.keys[3], ", ", f.keys[4], ", ", f.keys[5], "\">");
    p.line(kTableOpen);
    p.line(kTableColours);
    p.line("<tr>");
    p.line("<td width=\"100%\" bgcolor=\"#000066\"><h1 align=\"center\"><font color=\"#000066\" "
           "face=\"Arial\"><small><small><small><small><small><small>");
    p.line(run, "<br>");
    p.line("</small></small></small></small></small></small></font><font color=\"#FFFF00\" "
           "face=\"Arial\">",
           T, "</font></h1>");
    // The image line is written only when an image is given, with the description as its alt text.
    if (!I.empty())
        p.line("<p align=\"center\"><img src=\"", I, "\" alt=\"", D, "\">");
    if (f.autoForward) {
        p.line("<BR><BR><p align=\"center\"><font face=\"Arial\" "
               "color=\"#C0C0C0\"><strong><BR>LJava Script Loading. Please");
        p.line("wait.</strong></font><br>");
        p.line("<font face=\"Arial\" color=\"#FFFF00\"><a href=\"", U, "\">Click here</a> </font>");
        p.line("<font face=\"Arial\" color=\"#C0C0C0\">if you do not have a java compliant "
               "browser</font></p>");
    } else {
        p.line("<BR><BR>");
        p.line("<font face=\"Arial\" color=\"#FFFFFF\"><B><CENTER><a href=\"", U,
               "\">Click here</a> </font>");
        p.line("<font face=\"Arial\" color=\"#FFFFFF\">to enter</B></CENTER></font></p>");
    }
    p.line("<p align=\"center\">&nbsp;</td>");
    p.line("</tr>");
    p.line("</table>");
    p.line("</center></div><div align=\"center\"><center>");
    p.line(kTableOpen);
    p.line(kTableColours);
    p.line("<tr>");
    p.line("<td width=\"100%\" bgcolor=\"#000066\"><h1 align=\"center\"><small><font "
           "face=\"Arial\"");
    p.line("color=\"#FFFFFF\"><small>", D, "</small></font></small></h1>");
    p.line("<p align=\"center\"><small><small><small><small><font color=\"#000066\" "
           "face=\"Arial\">");
    p.line(run, " ");
    p.line(run, " ");
    p.line(run, "</font></td>");
    p.line("</small></small></small></small></tr>");
    p.line("</table>");
    p.line("</center></div>");
    p.line("<BR><BR><BR><BR>");
    p.line("<p align=\"center\"><font face=\"Arial\" color=\"#FFFF00\"><small><small>Page "
           "generated by</font><font");
    p.line("face=\"Arial\" color=\"#00FFFF\"> </font><font face=\"Arial\" "
           "color=\"#FF0000\"><em><strong>Veltrop</strong></em></font><font");
    p.line("face=\"Arial\" color=\"#00FFFF\"> </font><font face=\"Arial\" color=\"#FFFF00\">- "
           "Search Engine");
    p.line("Submission Software by</font><a href=\"", makerHomePage, "\"><font face=\"Arial\"");
    p.line("color=\"#00FFFF\"> Norvane</small></small></font></a></p>");
    p.line("</body>");
    p.line("</html>");
    return p.take();
}

std::string generatePage(const PageFields& fields, std::string_view makerHomePage,
                         Platform& platform) {
    // A refusal is shown and the function returns before any file dialog opens.
    if (auto refusal = pageValidationMessage(fields); !refusal.empty()) {
        platform.showMessage(refusal);
        return {};
    }
    SaveFileChoice choice;
    choice.filter = "HTML files|*.HTM;*.HTML";
    choice.defaultExtension = "HTM";
    choice.title = "Save Page to your Web Server";
    choice.proposedName = "siteindex.htm";
    // The page is built inside the callback, so no HTML is rendered unless a path was chosen.
    const auto chosen = saveToChosenFile(platform, choice, [&](const std::string& path) {
        writeFileAtomic(path, buildPage(fields, makerHomePage));
    });
    // An empty optional means no file was written, and the caller gets an empty text.
    if (!chosen)
        return {};
    platform.showMessage("An HTML file named: " + *chosen +
                         " has been created.  Make sure this is in a directory with your web "
                         "documents and add it to your site database for submission.");
    return *chosen;
}

} // namespace veltrop
