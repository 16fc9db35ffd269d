#include "gui/dialogs/signup_dialog.h"

#include "gui/widgets/window_placement.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

SignupDialog::SignupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("maillistform"));
    setWindowTitle(tr("First Time Use"));
    auto* text = new QLabel(tr("Welcome to Veltrop."), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
    setMinimumWidth(320);
    adjustSize();
    centreOnScreen(*this);
}

} // namespace veltrop::gui
