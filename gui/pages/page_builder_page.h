// The "Page Builder" page: a META-tag page from a title, sixteen keywords and a
// description. Entering the page copies those from the site record; "Generate" writes the
// page to a file the user chooses.
#pragma once

#include "core/pagebuilder/page_builder.h"
#include "gui/pages/tab_page.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace veltrop::gui {

class PageBuilderPage : public TabPage {
    Q_OBJECT
public:
    explicit PageBuilderPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Page Builder"); }
    void showState() override;
    void entered() override;

private slots:
    void takeAutoForward(bool on);
    void generate();

private:
    QLineEdit* addField(const QString& objectName, std::string& field);
    void showFields();

    PageFields fields_;
    QLineEdit* titleField_;
    std::array<QLineEdit*, 16> keywordFields_{};
    QLineEdit* descriptionField_;
    QLineEdit* homePageField_;
    QLineEdit* imageField_;
    QCheckBox* autoForwardBox_;
    QPushButton* generateButton_;
};

} // namespace veltrop::gui
