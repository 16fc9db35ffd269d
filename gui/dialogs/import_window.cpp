/*
 * Lists the batch directory's files and applies one of three actions to the selection. Submit and
 * Save run their work through runInBackground, show an IoError as a message, and emit stateChanged
 * only on success. Submit works on a copy of the whole state, while Save copies only the site
 * record. Delete runs on the GUI thread and then rereads the directory, and Cancel closes the
 * window.
 */
#include "gui/dialogs/import_window.h"

#include "core/app/app_state.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "gui/plumbing/background.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/window_placement.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {
// These are the help context ids for the window and for each of its controls.
constexpr int kWindowHelp = 2003;
constexpr int kControlHelp = 9015;
} // namespace

ImportWindow::ImportWindow(AppState& state, Platform& platform, QWidget* parent)
    : QDialog(parent), state_(state), platform_(platform) {
    setObjectName(QStringLiteral("importForm"));
    setWindowTitle(tr("Import and AutoRun"));
    setModal(false);
    setHelpContext(this, kWindowHelp);

    auto* heading = new QLabel(tr("Contents of Batch Directory:"), this);
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("batchFileList"));
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    heading->setBuddy(files_);

    allEngines_ = new QRadioButton(tr("Submit to All Engines"), this);
    allEngines_->setObjectName(QStringLiteral("allEnginesRadio"));
    allEngines_->setToolTip(tr("Submits selected items to ALL available engines"));
    majorEngines_ = new QRadioButton(tr("Submit to Major Engines Only"), this);
    majorEngines_->setObjectName(QStringLiteral("majorEnginesRadio"));
    majorEngines_->setToolTip(tr("Submits selected items to major engines"));
    majorEngines_->setChecked(true);

    // Each row gives a button's object name, text, tooltip and slot; a null slot means the button
    // closes the window.
    const struct {
        const char* name;
        QString text;
        QString hint;
        void (ImportWindow::*pressed)();
    } buttons[] = {
        {"submitSelectedButton", tr("Submit Selected"),
         tr("Start the submission process for selected sites"), &ImportWindow::submitSelected},
        {"saveSelectedButton", tr("Save Selected"), tr("Save selected items as Veltrop profiles"),
         &ImportWindow::saveSelected},
        {"deleteSelectedButton", tr("Delete Selected"), tr("Delete Selected Items"),
         &ImportWindow::deleteSelected},
        {"cancelButton", tr("Cancel"), tr("Close this window"), nullptr},
    };
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(allEngines_);
    buttonColumn->addWidget(majorEngines_);
    buttonColumn->addSpacing(8);
    for (const auto& entry : buttons) {
        auto* button = new QPushButton(entry.text, this);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setToolTip(entry.hint);
        // No button becomes the default when focused, so Enter never fires an action on the
        // selected files.
        button->setAutoDefault(false);
        setHelpContext(button, kControlHelp);
        if (entry.pressed != nullptr)
            connect(button, &QPushButton::clicked, this, entry.pressed);
        else
            connect(button, &QPushButton::clicked, this, &QDialog::close);
        buttonColumn->addWidget(button);
    }
    buttonColumn->addStretch();
    // The list and both radio buttons share the controls' help context with the buttons.
    for (QWidget* control : {static_cast<QWidget*>(files_), static_cast<QWidget*>(allEngines_),
                             static_cast<QWidget*>(majorEngines_)})
        setHelpContext(control, kControlHelp);

    auto* layout = new QGridLayout(this);
    layout->addWidget(heading, 0, 0);
    layout->addWidget(files_, 1, 0);
    layout->addLayout(buttonColumn, 1, 1);
    layout->setColumnStretch(0, 1);

    // The list is filled before the first show, so the window opens with the directory's current
    // files.
    showBatchFiles();
    resize(440, 300);
    centreOnScreen(*this);
}

void ImportWindow::showBatchFiles() {
    files_->clear();
    for (const std::string& name : listBatchFiles(state_.dir))
        files_->addItem(QString::fromStdString(name));
}

std::vector<std::string> ImportWindow::selectedNames() const {
    std::vector<std::string> names;
    // Walking the rows keeps the names in list order.
    for (int row = 0; row < files_->count(); ++row)
        if (files_->item(row)->isSelected())
            names.push_back(files_->item(row)->text().toStdString());
    return names;
}

bool ImportWindow::runImport(const std::function<void()>& import) {
    try {
        // Only an IoError is turned into a message and false; any other exception passes on to the
        // slot's caller.
        runInBackground(import);
    } catch (const IoError& e) {
        platform_.showMessage(e.what());
        return false;
    }
    return true;
}

void ImportWindow::submitSelected() {
    const auto names = selectedNames();
    const ImportEngines engines =
        allEngines_->isChecked() ? ImportEngines::All : ImportEngines::Major;
    // The import reads the files and writes the profiles off the GUI thread, on a copy of
    // the site record and lists that becomes the state once it has ended.
    AppState prepared = state_;
    // On failure the copy is dropped, leaving state_ as it was and sending no signal.
    if (!runImport([&] { prepareSubmitSelected(prepared, names, engines); }))
        return;
    // The state is moved in before the signals, so their receivers see the prepared sites and
    // engines.
    state_ = std::move(prepared);
    emit stateChanged();
    emit submitRequested();
}

void ImportWindow::saveSelected() {
    const auto names = selectedNames();
    // Only the site record is copied; saveSelected reads state_.dir directly.
    SiteRecord site = state_.site;
    // Its closing message is shown from the worker thread, which the platform allows.
    if (!runImport([&] { veltrop::saveSelected(state_.dir, names, site, platform_); }))
        return;
    // The record filled in by the save replaces the current one only after the save succeeds.
    state_.site = std::move(site);
    emit stateChanged();
}

void ImportWindow::deleteSelected() {
    // The list is reread from the directory rather than having rows removed, so it matches
    // whatever deleteSelected left on disk.
    veltrop::deleteSelected(state_.dir, selectedNames(), platform_);
    showBatchFiles();
}

} // namespace veltrop::gui
