// The "Search" page: looks a site (or keywords) up at one of eight engines in the user's
// web browser.
#pragma once

#include "gui/pages/tab_page.h"

#include <array>

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace veltrop::gui {

class SimpleComboBox;

class SearchPage : public TabPage {
    Q_OBJECT
public:
    explicit SearchPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Search"); }
    void showState() override;
    void pageSwitched() override;

private slots:
    void takeEngine(int index);
    void checkSiteInBrowser();

private:
    QButtonGroup* engineGroup_;
    std::array<QRadioButton*, 8> engineButtons_{};
    SimpleComboBox* searchBox_;
    QPushButton* checkSiteButton_;
};

} // namespace veltrop::gui
