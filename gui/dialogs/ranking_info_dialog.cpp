/*
 * Shows a fixed explanation of how each search engine is queried, in a read-only text box that
 * fills the dialog without margins. The dialog has a fixed size and is centred on the screen. The
 * text comes from the static lines(), which can be read without building a dialog.
 */
#include "gui/dialogs/ranking_info_dialog.h"

#include "gui/widgets/help_context.h"
#include "gui/widgets/window_placement.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace veltrop::gui {

QStringList RankingInfoDialog::lines() {
    // One string for each displayed line; an empty QString becomes a blank line between engine
    // sections once the constructor joins the lines with newlines.
    return {
        QStringLiteral("There are many different methods of searching for websites on "),
        QStringLiteral("the major search engines,  and each method will produce "),
        QStringLiteral("different results.  When it makes sense, Veltrop's ranking "),
        QStringLiteral("feature will use the default method.  However, in some cases, "),
        QStringLiteral("the defualt doesn't provide a fair result due to the type of "),
        QStringLiteral("grouping.  Following is a list of methods used by Veltrop:"),
        QString(),
        QStringLiteral("InfoSeek:"),
        QStringLiteral("Ungrouped Search.  When you do a search on Infoseek, you "),
        QStringLiteral("may see the words 'Grouped by Site'.  This method does not "),
        QStringLiteral("group by true ranking, so we use ungrouped results."),
        QString(),
        QStringLiteral("Yahoo:"),
        QStringLiteral("Veltrop does a default search with Yahoo.  However, when "),
        QStringLiteral("Yahoo does not find a match, it auto-defaults to an Alta-Vista "),
        QStringLiteral("Search.  In this case, Veltrop will return a ZERO, and "),
        QStringLiteral("whatever your Alta-Vista results are will also hold true for Yahoo."),
        QString(),
        QStringLiteral("Lycos:"),
        QStringLiteral("Veltrop performs a default search, however, Lycos search "),
        QStringLiteral("results can be quite random.  If you do the same search in your "),
        QStringLiteral("web browser several times you will see that the results are "),
        QStringLiteral("different each time.  This causes a problem with ranking, of "),
        QStringLiteral("course.  Veltrop ranking on Lycos is accurate for the 'default' "),
        QStringLiteral("search, which a user may, or may not get."),
        QString(),
        QStringLiteral("Alta Vista:"),
        QStringLiteral("Veltrop performs a default search."),
        QString(),
        QStringLiteral("AOL NetFind:"),
        QStringLiteral("Veltrop performs a default search."),
        QString(),
        QStringLiteral("Excite:"),
        QStringLiteral("Veltrop performs a default search."),
        QString(),
        QStringLiteral("Hot Bot:"),
        QStringLiteral("Veltrop performs a default search."),
        QString(),
        QStringLiteral("Web Crawler:"),
        QStringLiteral("Veltrop performs a default search."),
    };
}

RankingInfoDialog::RankingInfoDialog(QWidget* parent) : QDialog(parent) {
    setHelpContext(this, helpTopic::kRankingInfoWindow);
    setObjectName(QStringLiteral("Trankinf"));
    setWindowTitle(tr("Ranking Information"));
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("infoText"));
    text->setReadOnly(true);
    // Joined with '\n', each entry is one paragraph of the plain text, which the box scrolls
    // within its fixed size.
    text->setPlainText(lines().join(QLatin1Char('\n')));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    // The size is fixed at 330 by 333, so the window cannot be resized; the centring comes after
    // it, so it uses the final size.
    setFixedSize(330, 333);
    centreOnScreen(*this);
}

} // namespace veltrop::gui
