/*
 * Builds a column of radio buttons, one per lookup engine, beside an address-or-keywords box with
 * a Check Site button. A click stores that engine's caption in the shared state, and Check Site
 * passes the endpoints, the engine found by that caption, the box's text and the platform to
 * checkSite. showState sets the buttons and the box's items from the state, while pageSwitched
 * refreshes only the items. A button's id in the group is its index in lookupEngines(), and the
 * same index picks its object name and its slot in engineButtons_.
 */
#include "gui/pages/search_page.h"

#include "core/lookup/lookup.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/simple_combo_box.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {
// The radio buttons' names, in the order of lookupEngines().
constexpr std::array<const char*, 8> kEngineButtonNames = {
    "isradio",  "yahooradio",  "avradio", "lycosradio",
    "aolradio", "exciteradio", "hbradio", "wcradio"};
} // namespace

SearchPage::SearchPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setHelpContext(this, helpTopic::kSearchPage);
    setObjectName(QStringLiteral("searchPage"));

    auto* engineBox = new QGroupBox(tr("Search Engine"), this);
    engineBox->setObjectName(QStringLiteral("engineBox"));
    auto* engineLayout = new QVBoxLayout(engineBox);
    engineGroup_ = new QButtonGroup(this);
    const auto& engines = lookupEngines();
    // The name table and engineButtons_ each hold eight entries, so this loop expects
    // lookupEngines() to list no more than eight engines.
    for (std::size_t i = 0; i < engines.size(); ++i) {
        const std::string_view caption = engines[i].caption;
        auto* button = new QRadioButton(
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), engineBox);
        button->setObjectName(QString::fromLatin1(kEngineButtonNames[i]));
        button->setToolTip(tr("Select a search engine for this lookup."));
        // The id is the engine's index, which idClicked later hands to takeEngine.
        engineGroup_->addButton(button, static_cast<int>(i));
        engineLayout->addWidget(button);
        engineButtons_[i] = button;
    }
    engineLayout->addStretch();

    auto* searchFrame = new QGroupBox(tr("Site Address or Keywords"), this);
    searchBox_ = new SimpleComboBox(searchFrame);
    searchBox_->setObjectName(QStringLiteral("search"));
    searchBox_->setHint(tr("Select a URL or enter keywords to search for in the search engines."));
    checkSiteButton_ = new QPushButton(tr("Check Site"), searchFrame);
    checkSiteButton_->setObjectName(QStringLiteral("BitBtn11"));
    checkSiteButton_->setAutoDefault(false);
    auto* searchLayout = new QVBoxLayout(searchFrame);
    searchLayout->addWidget(searchBox_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(checkSiteButton_);
    searchLayout->addLayout(buttonRow);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(engineBox);
    layout->addWidget(searchFrame, 1);

    connect(engineGroup_, &QButtonGroup::idClicked, this, &SearchPage::takeEngine);
    connect(checkSiteButton_, &QPushButton::clicked, this, &SearchPage::checkSiteInBrowser);
}

void SearchPage::showState() {
    // The state keeps the engine's caption, not its index, so the engine is looked up by that
    // caption.
    const LookupEngine* chosen = findLookupEngine(state().lookupEngine);
    if (chosen == nullptr) {
        // No engine until the data files have loaded: none of the buttons is on.
        engineGroup_->setExclusive(false);
        for (QRadioButton* button : engineButtons_)
            button->setChecked(false);
        engineGroup_->setExclusive(true);
    } else {
        // The engine's offset in lookupEngines() is also its button's slot in engineButtons_.
        const auto index = static_cast<std::size_t>(chosen - lookupEngines().data());
        engineButtons_[index]->setChecked(true);
    }
    searchBox_->setItems(state().searchAddresses);
}

void SearchPage::pageSwitched() {
    // Only the address list is refreshed here; the engine buttons keep what showState last set.
    searchBox_->setItems(state().searchAddresses);
}

void SearchPage::takeEngine(int index) {
    // Any id outside the engine list leaves the chosen engine as it was.
    if (index < 0 || static_cast<std::size_t>(index) >= lookupEngines().size())
        return;
    state().lookupEngine = std::string(lookupEngines()[static_cast<std::size_t>(index)].caption);
}

void SearchPage::checkSiteInBrowser() {
    // The engine may be null when no caption has been stored yet; it is passed on as found.
    checkSite(state().settings.endpoints, findLookupEngine(state().lookupEngine),
              searchBox_->text().toStdString(), platform());
}

} // namespace veltrop::gui
