#include "gui/app/application.h"

#include "core/base/platform.h"

#include <exception>
#include <iostream>

namespace veltrop::gui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(e.what());
    }
    return true;
}

void Application::report(const char* what) {
    // A message that itself fails (the box could not be shown) must not end the program
    // either: standard error is the last place left.
    try {
        if (platform_ != nullptr) {
            platform_->showMessage(what);
            return;
        }
    } catch (const std::exception&) {
    }
    std::cerr << what << '\n';
}

} // namespace veltrop::gui
