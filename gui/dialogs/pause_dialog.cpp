/*
 * Builds the pause notice: a label above one centred Resume button that accepts the dialog, so the
 * caller's run of the dialog ends when the user resumes.
 */
#include "gui/dialogs/pause_dialog.h"

#include "gui/widgets/help_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

PauseDialog::PauseDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setHelpContext(this, helpTopic::kPauseWindow);
    setObjectName(QStringLiteral("TPause"));
    setWindowTitle(tr("Veltrop Paused"));
    auto* text =
        new QLabel(tr("The current submission run is paused.  Press 'Resume' to continue."), this);
    text->setObjectName(QStringLiteral("pausedText"));
    auto* resume = new QPushButton(tr("Resume"), this);
    resume->setObjectName(QStringLiteral("resumeButton"));
    resume->setDefault(true);
    connect(resume, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(resume);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace veltrop::gui
