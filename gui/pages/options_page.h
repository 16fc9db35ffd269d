// The "Options" page: the settings (report name and address, proxy, e-mail, sounds,
// automatic reports, time-out, trusted certificates), the custom e-mail message, and the
// error log buttons.
#pragma once

#include "core/base/platform.h"
#include "gui/dialogs/error_log_viewer.h"
#include "gui/pages/tab_page.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace veltrop::gui {

class OptionsPage : public TabPage {
    Q_OBJECT
public:
    explicit OptionsPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Options"); }
    void showState() override;

    // The viewer opened last by View Error Log, while it is open.
    ErrorLogViewer* lastErrorLogViewer() const { return lastViewer_; }

signals:
    // "Update Engine Data": the main window opens "Update Data Files".
    void updateDataRequested();

private slots:
    void enableProxyFields(bool enabled);
    void proxyPortEdited(const QString& text);
    void clearErrorLogFile();
    void viewErrorLog();
    // "Mail Server...": port, security and login of the SMTP server.
    void editMailServer();

private:
    // A text setting's field; edits go into the setting at once.
    QLineEdit* addTextSetting(QWidget* parent, const QString& objectName, const QString& hint,
                              std::string Settings::*setting, const QRect& geometry);
    QCheckBox* addSwitch(QWidget* parent, const QString& objectName, const QString& text,
                         const QString& hint, bool Settings::*setting, const QRect& geometry);
    // A "..." button that puts the file chosen into field and its setting.
    void addBrowseButton(QWidget* parent, QLineEdit* field, std::string Settings::*setting,
                         const OpenFileChoice& choice, const QRect& geometry);
    void addSoundRow(QGroupBox* group, int row, const QString& checkName, const QString& text,
                     const QString& hint, bool Settings::*enabled, const QString& fileName,
                     std::string Settings::*file);

    std::vector<std::pair<QLineEdit*, std::string Settings::*>> textSettings_;
    std::vector<std::pair<QCheckBox*, bool Settings::*>> switches_;
    QCheckBox* proxyCheck_ = nullptr;
    QLineEdit* proxyServerField_ = nullptr;
    QLineEdit* proxyPortField_ = nullptr;
    QComboBox* timeOutBox_ = nullptr;
    QPlainTextEdit* customMessageMemo_ = nullptr;
    QPushButton* updateDataButton_ = nullptr;
    QPushButton* clearErrorLogButton_ = nullptr;
    QPushButton* viewErrorLogButton_ = nullptr;
    QPushButton* mailServerButton_ = nullptr;
    QPointer<ErrorLogViewer> lastViewer_;
};

} // namespace veltrop::gui
