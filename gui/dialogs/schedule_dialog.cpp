/*
 * Lists the scheduled jobs of one app folder and lets the user add a job from the name, time and
 * command fields or remove the selected job. Reading, adding and removing each go through
 * runInBackground, and every change ends with reload(), which rebuilds the table. A command is
 * held as a list of words: commandText() turns it into the editable line and commandWords() splits
 * the line back, and both use QProcess's quoting, so the two agree. cliProgramPath() finds the
 * command-line program that the rank tracker passes in as the job's program.
 */
#include "gui/dialogs/schedule_dialog.h"

#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/schedule/scheduler.h"
#include "gui/plumbing/background.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/push_button.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace veltrop::gui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int kCommandColumn = 2;

// A job as a row of the list, read away from the GUI thread (the scheduler is asked).
struct JobRow {
    // next and last hold display text: the next run time from nextRun() and the described outcome
    // of the job's last logged run.
    ScheduledJob job;
    std::string next;
    std::string last;
};

std::vector<JobRow> readJobRows(const std::string& folder) {
    std::vector<JobRow> rows;
    for (ScheduledJob& job : loadJobRecords(folder)) {
        JobRow row;
        row.next = nextRun(job);
        // A job that has no log file yet is described from an empty log.
        const auto log = readFileIfExists(jobLogPath(folder, job.name));
        row.last = describeOutcome(lastJobOutcome(log.value_or(""), job.name));
        row.job = std::move(job);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The folder as an absolute path without a trailing '/', so the job finds it from anywhere.
std::string absoluteFolder(const std::string& folder) {
    // The error_code form keeps std::filesystem::absolute from throwing.
    std::error_code error;
    std::string text = std::filesystem::absolute(folder, error).lexically_normal().string();
    // lexically_normal keeps a trailing slash, so a relative "jobs/" would end in "jobs/"; the
    // loop trims it to end in "jobs", and a lone "/" stays.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string cliProgramPathFrom(const QString& programDir) {
    // Tried in this order, relative to the running program's folder; the first executable file
    // found is returned with links and dots resolved, otherwise the program is looked up on PATH,
    // which gives an empty string when it is not found.
    for (const char* relative : {"veltrop-cli", "../../bin/veltrop-cli", "../cli/veltrop-cli"}) {
        const QFileInfo candidate(programDir + QLatin1Char('/') + QLatin1String(relative));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.canonicalFilePath().toStdString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("veltrop-cli")).toStdString();
}

std::string cliProgramPath() {
    return cliProgramPathFrom(QCoreApplication::applicationDirPath());
}

QString commandText(const std::vector<std::string>& words) {
    QStringList parts;
    for (const std::string& word : words) {
        QString part = qs(word);
        // Empty words and words holding a space or a quote are wrapped in quotes, with each inner
        // quote tripled, which QProcess::splitCommand reads as a literal quote: {run, a b, empty}
        // becomes run "a b" "".
        if (part.isEmpty() || part.contains(QLatin1Char(' ')) || part.contains(QLatin1Char('"')))
            part = QLatin1Char('"') + part.replace(QStringLiteral("\""), QStringLiteral("\"\"\"")) +
                   QLatin1Char('"');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

std::vector<std::string> commandWords(const QString& text) {
    std::vector<std::string> words;
    // Reverses commandText(): quotes group words, and a tripled quote inside them stands for one
    // quote.
    for (const QString& word : QProcess::splitCommand(text))
        words.push_back(word.toStdString());
    return words;
}

ScheduleDialog::ScheduleDialog(const std::string& folder, std::string program,
                               const std::vector<std::string>& command, const QString& name,
                               Platform& platform, QWidget* parent)
    : QDialog(parent), folder_(absoluteFolder(folder)), program_(std::move(program)),
      platform_(platform) {
    setObjectName(QStringLiteral("ScheduleForm"));
    setWindowTitle(tr("Scheduled Jobs"));
    setSizeGripEnabled(true);
    setHelpContext(this, helpTopic::kScheduleWindow);

    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("jobTable"));
    table_->setHorizontalHeaderLabels(
        {tr("Name"), tr("Time"), tr("Command"), tr("Next run"), tr("Last run")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    name_ = new QLineEdit(name, this);
    name_->setObjectName(QStringLiteral("jobNameEdit"));
    time_ = new QComboBox(this);
    time_->setObjectName(QStringLiteral("jobTimeBox"));
    // The list offers presets, but any typed text is taken as the job's time.
    time_->setEditable(true);
    time_->addItems({QStringLiteral("daily"), QStringLiteral("Mon..Fri 07:00"),
                     QStringLiteral("weekly"), QStringLiteral("monthly")});
    command_ = new QLineEdit(commandText(command), this);
    command_->setObjectName(QStringLiteral("jobCommandEdit"));
    command_->setMinimumWidth(420);

    auto* add = namedButton(this, tr("&Add"), "addJobButton");
    auto* remove = namedButton(this, tr("&Remove"), "removeJobButton");
    auto* close = namedButton(this, tr("Close"), "closeButton");
    auto* form = new QFormLayout;
    form->addRow(tr("&Name:"), name_);
    form->addRow(tr("&Time:"), time_);
    form->addRow(tr("&Command:"), command_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(880, 420);

    connect(add, &QPushButton::clicked, this, &ScheduleDialog::addJobAsTyped);
    connect(remove, &QPushButton::clicked, this, &ScheduleDialog::removeSelected);
    // Close accepts, so the runner sees Accepted whatever was changed.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

void ScheduleDialog::reload() {
    std::vector<JobRow> rows;
    try {
        // On a failure the message is shown and the table is emptied, since rows stays empty.
        rows = runInBackground([folder = folder_] { return readJobRows(folder); });
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
    }
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const JobRow& row = rows[i];
        const QStringList cells = {qs(row.job.name), qs(row.job.time), commandText(row.job.args),
                                   qs(row.next), qs(row.last)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every cell carries its full text as a tool tip, which keeps the shortened command
            // column readable.
            item->setToolTip(cells[c]);
            table_->setItem(static_cast<int>(i), c, item);
        }
    }
    table_->resizeColumnsToContents();
    // A long command is cut short (its whole text in the tool tip), so the runs stay in sight.
    table_->setColumnWidth(kCommandColumn, std::min(table_->columnWidth(kCommandColumn), 260));
}

void ScheduleDialog::addJobAsTyped() {
    ScheduledJob job;
    job.name = name_->text().trimmed().toStdString();
    job.time = time_->currentText().trimmed().toStdString();
    // Name and time are taken as typed after trimming, program and folder come from the
    // constructor, and the command line is split back into words.
    job.program = program_;
    job.folder = folder_;
    job.args = commandWords(command_->text());
    try {
        // Backend detection and adding run away from the GUI thread; on a failure the message is
        // shown and the method returns without a reload, so the fields stay as typed.
        runInBackground([&job] {
            job.backend = detectBackend();
            addJob(job);
        });
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
        return;
    }
    reload();
}

void ScheduleDialog::removeSelected() {
    const auto selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The table allows a single selected row, and column 0 holds the job name that removeJob() is
    // given.
    const std::string name = table_->item(selected.front().row(), 0)->text().toStdString();
    try {
        // removeJob() returns a list of problems; each one is shown as its own message, and the
        // table is read again either way.
        const auto problems = runInBackground([&] { return removeJob(folder_, name); });
        for (const std::string& problem : problems)
            platform_.showMessage(problem);
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
    }
    reload();
}

} // namespace veltrop::gui
