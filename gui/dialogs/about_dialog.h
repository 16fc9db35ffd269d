// "About Veltrop": the logo, the version, "Norvane Web" (the maker's home page in the
// browser), "Close" (also Escape) and "&Debug" (switches the HTTP response trace on).
#pragma once

#include <QDialog>

namespace veltrop::gui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

signals:
    void makerHomePageRequested();
    // The dialog stays open.
    void debugModeRequested();
};

} // namespace veltrop::gui
