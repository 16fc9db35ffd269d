/*
 * The Engines tab: the available engines beside the engines to submit, with a row of buttons
 * below. Each action hands the page's shared state() and the lists' selection to a function in the
 * veltrop namespace and then emits stateChanged. showState redraws both lists and headings from
 * state(). The buttons flagged changesListDuringRun are disabled by showRunRunning while a run is
 * in progress; Save and Load stay enabled. Saving and loading named engine lists go through a
 * NamedItemDialog run by modals().
 */
#include "gui/pages/engines_page.h"

#include "core/app/engine_choice.h"
#include "core/engines/engine_lists.h"
#include "gui/dialogs/named_item_dialog.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/widgets/engine_list_box.h"
#include "gui/widgets/help_context.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {
// Both lists share this one help context.
constexpr int kEngineListsHelp = 2000;
} // namespace

EnginesPage::EnginesPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setHelpContext(this, helpTopic::kEnginesPage);
    setObjectName(QStringLiteral("enginesPage"));

    availableHeading_ = new QLabel(this);
    availableHeading_->setObjectName(QStringLiteral("availableHeading"));
    // Only the available list takes outlines as drops.
    availableList_ = new EngineListBox(EngineListId::Available, /*outlinesDropTarget=*/true, this);
    availableList_->setObjectName(QStringLiteral("ListBox1"));
    // Several available engines can be moved at once; the to-submit list is worked one entry at a
    // time, through its current entry.
    availableList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    availableList_->setToolTip(tr("Listing of all Available Engines and Directories."));
    setHelpContext(availableList_, kEngineListsHelp);

    toSubmitHeading_ = new QLabel(this);
    toSubmitHeading_->setObjectName(QStringLiteral("toSubmitHeading"));
    toSubmitList_ = new EngineListBox(EngineListId::ToSubmit, /*outlinesDropTarget=*/false, this);
    toSubmitList_->setObjectName(QStringLiteral("ListBox2"));
    toSubmitList_->setSelectionMode(QAbstractItemView::SingleSelection);
    toSubmitList_->setToolTip(tr("Listing of all engines you have selected for submission.  To "
                                 "deselect an engine, double click on it."));
    setHelpContext(toSubmitList_, kEngineListsHelp);

    auto* lists = new QGridLayout;
    lists->addWidget(availableHeading_, 0, 0);
    lists->addWidget(availableList_, 1, 0);
    lists->addWidget(toSubmitHeading_, 0, 1);
    lists->addWidget(toSubmitList_, 1, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);

    // The buttons, left to right.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // Each entry gives a button's object name, text, tooltip, slot, and whether it is disabled
    // during a run.
    const struct {
        const char* objectName;
        QString text;
        QString hint;
        void (EnginesPage::*pressed)();
        bool changesListDuringRun;
    } buttonRow[] = {
        {"saveButton", tr("Save"),
         tr("After you have selected engines you wish to submit to, move them to the Engines to "
            "submit list and click here to save that engine list for future use."),
         &EnginesPage::askToSaveEngineList, false},
        {"loadButton", tr("Load"), tr("Load an engine list you have preciously saved."),
         &EnginesPage::askToLoadEngineList, false},
        {"Button1", tr("Move Selected"),
         tr("Moves selected Available engines to the Engines to submit window'."),
         &EnginesPage::moveSelectedEngines, true},
        {"Button2", tr("Select All Engines"), tr("Selects ALL available engines"),
         &EnginesPage::selectAllEngines, true},
        {"BitBtn5", tr("Major Engines"), tr("Selects only major engines"),
         &EnginesPage::selectMajorEngines, true},
        {"Button3", tr("Clear All"), tr("Clears Engines to submit window."),
         &EnginesPage::clearEnginesToSubmit, true},
    };
    for (const auto& entry : buttonRow) {
        auto* button = new QPushButton(entry.text, this);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setToolTip(entry.hint);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, entry.pressed);
        buttons->addWidget(button);
        // Only these buttons are switched by showRunRunning.
        if (entry.changesListDuringRun)
            listChangingButtons_.push_back(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    connect(availableList_, &QListWidget::itemSelectionChanged, this,
            &EnginesPage::showAvailableSelection);
    connect(availableList_, &QListWidget::itemDoubleClicked, this,
            &EnginesPage::moveSelectedEngines);
    connect(toSubmitList_, &QListWidget::itemDoubleClicked, this,
            &EnginesPage::removeCurrentEngine);
    connect(availableList_, &EngineListBox::dropAccepted, this, &EnginesPage::dropOnAvailable);
    connect(toSubmitList_, &EngineListBox::dropAccepted, this, &EnginesPage::dropOnToSubmit);
}

void EnginesPage::showRunRunning(bool running) {
    for (QPushButton* button : listChangingButtons_)
        button->setEnabled(!running);
}

void EnginesPage::showState() {
    {
        // Signals are blocked while the list is refilled, so the refill's selection changes don't
        // reach showAvailableSelection and rewrite the heading mid-redraw.
        const QSignalBlocker quiet(availableList_);
        availableList_->showNames(state().availableEngines);
    }
    // The to-submit list isn't blocked; its selection signals aren't connected on this page.
    toSubmitList_->showNames(state().engines.toSubmit);
    availableHeading_->setText(QString::fromStdString(state().availableHeading));
    toSubmitHeading_->setText(QString::fromStdString(state().engines.toSubmitHeading));
}

// On entering the page, only the available heading is refreshed from state().
void EnginesPage::pageControlEntered() {
    availableHeading_->setText(QString::fromStdString(state().availableHeading));
}

void EnginesPage::showAvailableSelection() {
    // The core function gets the number of selected rows and updates state().availableHeading,
    // which is then shown.
    veltrop::showAvailableSelection(state(), availableList_->selectedRows().size());
    availableHeading_->setText(QString::fromStdString(state().availableHeading));
}

// A double-click on the available list also lands here, and it moves every selected engine, not
// only the item clicked.
void EnginesPage::moveSelectedEngines() {
    veltrop::moveSelectedEngines(state(), availableList_->selectedRows());
    emit stateChanged();
}

// A double-click on the to-submit list removes its current entry.
void EnginesPage::removeCurrentEngine() {
    removeEngine(state(), toSubmitList_->currentEntry());
    emit stateChanged();
}

void EnginesPage::dropOnAvailable() {
    // Both drop slots pass both lists' selections; only the list id tells the core function which
    // way the drop went.
    dropOnEngineList(state(), EngineListId::Available, availableList_->selectedRows(),
                     toSubmitList_->currentEntry());
    emit stateChanged();
}

void EnginesPage::dropOnToSubmit() {
    dropOnEngineList(state(), EngineListId::ToSubmit, availableList_->selectedRows(),
                     toSubmitList_->currentEntry());
    emit stateChanged();
}

void EnginesPage::selectAllEngines() {
    veltrop::selectAllEngines(state());
    emit stateChanged();
    // Only "Select All Engines" also switches to the Submit page.
    emit switchToPage(Page::Submit);
}

void EnginesPage::selectMajorEngines() {
    veltrop::selectMajorEngines(state());
    emit stateChanged();
}

void EnginesPage::clearEnginesToSubmit() {
    clearEngines(state());
    emit stateChanged();
}

void EnginesPage::askToSaveEngineList() {
    // When preparation returns false, no dialog opens.
    if (!prepareEngineListSave(state(), platform()))
        return;
    // The name lister rereads the names from state().dir each time it is called; the empty
    // argument leaves the save dialog without a delete action.
    NamedItemDialog dialog(
        saveEngineListKind(), [this] { return engineListNames(state().dir); }, {}, this);
    dialog.setOkAction(
        [this](const std::string& name) { return saveEngineListNamed(state(), name, platform()); });
    modals().run(dialog);
}

void EnginesPage::askToLoadEngineList() {
    if (!prepareEngineListLoad(state().dir, platform()))
        return;
    // The load dialog has a delete action, so stored lists can be removed from it.
    NamedItemDialog dialog(
        loadEngineListKind(), [this] { return engineListNames(state().dir); },
        [this](const std::string& name) { deleteEngineListNamed(state().dir, name, platform()); },
        this);
    // Nothing is loaded and stateChanged isn't emitted unless the dialog was accepted.
    if (modals().run(dialog) != QDialog::Accepted)
        return;
    loadEngineListNamed(state(), dialog.name(), platform());
    emit stateChanged();
}

} // namespace veltrop::gui
