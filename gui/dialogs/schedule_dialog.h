// "Schedule...": the application folder's scheduled jobs (name, time, command, next run,
// last run and its outcome), a job added from a proposed command, and a job removed. The
// jobs run in the user's own scheduler (a systemd user timer, or a crontab line).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

// The veltrop-cli the jobs run, found from the folder of this program: beside it, in the
// installed layout (the program in <prefix>/libexec/veltrop, the command line in
// <prefix>/bin), in a build tree (gui/ beside cli/), else on the PATH. Empty when none is.
std::string cliProgramPathFrom(const QString& programDir);
// The same from this program's own folder.
std::string cliProgramPath();

// The words of a command as the command field shows them ("rank --phrase \"web shop\""),
// and back.
QString commandText(const std::vector<std::string>& words);
std::vector<std::string> commandWords(const QString& text);

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    // folder: the application folder, absolute; command: the proposed command and its
    // options (after veltrop-cli's folder option), name the proposed job name.
    ScheduleDialog(const std::string& folder, std::string program,
                   const std::vector<std::string>& command, const QString& name, Platform& platform,
                   QWidget* parent = nullptr);

    // The job list read again (records, next runs, logs).
    void reload();

private slots:
    void addJobAsTyped();
    void removeSelected();

private:
    std::string folder_;
    std::string program_;
    Platform& platform_;
    QTableWidget* table_;
    QLineEdit* name_;
    QComboBox* time_;
    QLineEdit* command_;
};

} // namespace veltrop::gui
