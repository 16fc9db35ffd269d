// The "Site Data" page: the current site record's fields, Clear All Fields, Save Current
// Site and Load Saved Site with the profile dialogs.
#pragma once

#include "gui/pages/tab_page.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrop::gui {

class ChoiceComboBox;
class LimitedMemo;

// The description memo takes at most this many typed characters.
inline constexpr int kDescriptionLimit = 256;

class SiteDataPage : public TabPage {
    Q_OBJECT
public:
    explicit SiteDataPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Site Data"); }
    void showState() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void clearAllFields();
    void saveCurrentSite();
    void loadSavedSite();

private:
    QLineEdit* addField(const QString& objectName, const QString& hint, int helpContext,
                        std::string SiteRecord::*field, const QRect& geometry);
    QLabel* addLabel(const QString& text, const QRect& geometry);
    void setKeyboardOrder();

    ChoiceComboBox* schemeBox_;
    QLineEdit* pageAddressField_;
    QLineEdit* titleField_;
    LimitedMemo* descriptionMemo_;
    ChoiceComboBox* categoryBox_;
    std::array<QLineEdit*, 18> keywordFields_{};
    QLineEdit* nameField_;
    QLineEdit* emailField_;
    QLineEdit* companyField_;
    QLineEdit* addressField_;
    QLineEdit* cityField_;
    QLineEdit* stateField_;
    QLineEdit* zipField_;
    QLineEdit* countryField_;
    QLineEdit* phoneField_;
    QLineEdit* faxField_;
    QLabel* lastRunLabel_;
    QPushButton* clearAllButton_;
    QPushButton* loadSiteButton_;
    QPushButton* saveSiteButton_;
    // The text fields of the record with the member each one edits.
    std::vector<std::pair<QLineEdit*, std::string SiteRecord::*>> textFields_;
    std::vector<std::string> categoriesShown_;
};

} // namespace veltrop::gui
