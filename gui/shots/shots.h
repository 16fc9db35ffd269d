// The screenshot tool's registry. Every page of the main window is shot as it stands with
// the sample data; each page file adds its own shots (its dialogs, other states of the
// page) in its add…Shots function, called by the tool in tab order.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace veltrop::gui {

class MainWindow;

struct Shot {
    QString name; // the PNG's name, without ".png"
    // Prepares the shot. It returns the widget to render (a dialog it built, which the tool
    // deletes afterwards), or nullptr to render the main window as the function left it.
    std::function<std::unique_ptr<QWidget>(MainWindow& window)> render;
};

class ShotList {
public:
    void add(QString name, std::function<std::unique_ptr<QWidget>(MainWindow&)> render) {
        shots_.push_back({std::move(name), std::move(render)});
    }
    const std::vector<Shot>& shots() const { return shots_; }

private:
    std::vector<Shot> shots_;
};

// One per page, in tab order; each in its own file beside this one.
void addSiteDataShots(ShotList& shots);
void addEnginesShots(ShotList& shots);
void addSubmitShots(ShotList& shots);
void addPageBuilderShots(ShotList& shots);
void addSearchShots(ShotList& shots);
void addRankingShots(ShotList& shots); // results, the debug fields, information, update, import
void addOptionsShots(ShotList& shots);
void addWindowShots(ShotList& shots); // splash, About, sign-up form

} // namespace veltrop::gui
