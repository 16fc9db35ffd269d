// The "Options" page: the settings, the error log and the engine data update.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class OptionsPage : public TabPage {
    Q_OBJECT
public:
    explicit OptionsPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Options"); }
};

} // namespace veltrop::gui
