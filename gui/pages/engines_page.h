// The "Engines" page: the engine catalogue, the Engines to Submit list and the engine lists.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class EnginesPage : public TabPage {
    Q_OBJECT
public:
    explicit EnginesPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Engines"); }
};

} // namespace veltrop::gui
