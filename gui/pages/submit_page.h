// The "Submit" page: the sites and engines of a run, the run and its reports.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class SubmitPage : public TabPage {
    Q_OBJECT
public:
    explicit SubmitPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Submit"); }
};

} // namespace veltrop::gui
