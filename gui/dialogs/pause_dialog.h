// The pause window "Veltrop Paused": modal over a running submission, without title-bar
// buttons; its one button "Resume" closes it.
#pragma once

#include <QDialog>

namespace veltrop::gui {

class PauseDialog : public QDialog {
    Q_OBJECT
public:
    explicit PauseDialog(QWidget* parent = nullptr);
};

} // namespace veltrop::gui
