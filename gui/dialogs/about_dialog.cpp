/*
 * Builds the About dialog: the logo at a fixed 270 by 90, a centred label with the program
 * version, and a row of three buttons. The first two buttons only emit the dialog's signals,
 * leaving the actions to whoever connects them. Close rejects the dialog. The fixed size
 * constraint keeps the dialog at its layout's size hint.
 */
#include "gui/dialogs/about_dialog.h"

#include "core/app/app_state.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/logo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setHelpContext(this, helpTopic::kAboutWindow);
    setObjectName(QStringLiteral("TAbout"));
    setWindowTitle(tr("About Veltrop"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* logo = new Logo(this);
    logo->setFixedSize(270, 90);
    auto* version =
        new QLabel(tr("Veltrop(tm) Version %1")
                       .arg(QString::fromUtf8(kProgramVersion.data(),
                                              static_cast<qsizetype>(kProgramVersion.size()))),
                   this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);

    auto* makerButton = new QPushButton(tr("Norvane Web"), this);
    makerButton->setObjectName(QStringLiteral("makerWebButton"));
    // Auto-default buttons become the default when focused, so turning this off keeps Enter on
    // Close even while this button has focus.
    makerButton->setAutoDefault(false);
    // Gives 16 pixels of room beyond the text's own size hint.
    makerButton->setMinimumWidth(makerButton->sizeHint().width() + 16);
    auto* debugButton = new QPushButton(tr("&Debug"), this);
    debugButton->setObjectName(QStringLiteral("debugButton"));
    // Like the button above, this one stays out of the Enter key's reach.
    debugButton->setAutoDefault(false);
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);
    connect(makerButton, &QPushButton::clicked, this, &AboutDialog::makerHomePageRequested);
    connect(debugButton, &QPushButton::clicked, this, &AboutDialog::debugModeRequested);
    // Escape rejects the dialog, which closes it as "Close" does.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makerButton);
    buttons->addWidget(debugButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(version);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace veltrop::gui
