/*
 * Implements the core's Platform with Qt widgets, dialogs and sound. Each call wraps its work in
 * callOnGuiThread on this object. A worker thread therefore blocks until the GUI thread has shown
 * the box, run the file dialog, played the sound or asked the desktop to open the URL, and the
 * lambdas' reference captures of the arguments stay valid throughout. Boxes and dialogs are
 * parented on dialogParent_, which may still be null.
 */
#include "gui/plumbing/qt_platform.h"

#include "gui/plumbing/gui_thread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <iostream>

namespace veltrop::gui {

QtPlatform::QtPlatform(QObject* parent) : QObject(parent) {}

namespace {
// On a platform without a screen (offscreen, minimal) nobody can see or answer a box.
bool messageBoxesCanBeSeen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
} // namespace

void QtPlatform::showMessage(const std::string& text, const std::string& title) {
    callOnGuiThread(*this, [&] {
        if (!messageBoxesCanBeSeen()) {
            // The text goes where the command line prints its messages, and the program
            // goes on as after "OK".
            std::cerr << text << std::endl;
            return;
        }
        const QString caption =
            title.empty() ? QApplication::applicationName() : QString::fromStdString(title);
        QMessageBox::information(dialogParent_, caption, QString::fromStdString(text));
    });
}

QString fileDialogFilter(const std::string& filter) {
    const QString text = QString::fromStdString(filter);
    const QStringList parts = text.split('|');
    QStringList filters;
    // Parts are read in description and pattern pairs. For "Pages|*.htm;*.html|All|*.*" this gives
    // "Pages (*.htm *.html);;All (*.*)". A trailing description without patterns is dropped, and
    // an empty filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtPlatform::chooseSaveFile(const SaveFileChoice& choice) {
    return callOnGuiThread(*this, [&]() -> std::optional<std::string> {
        QFileDialog dialog(dialogParent_, QString::fromStdString(choice.title));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(fileDialogFilter(choice.filter));
        dialog.setDefaultSuffix(QString::fromStdString(choice.defaultExtension));
        dialog.selectFile(QString::fromStdString(choice.proposedName));
        // Cancelling, or accepting with no file, yields nullopt. Otherwise the first selected path
        // comes back, converted by toStdString to UTF-8.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    });
}

std::optional<std::string> QtPlatform::chooseOpenFile(const OpenFileChoice& choice) {
    return callOnGuiThread(*this, [&]() -> std::optional<std::string> {
        QFileDialog dialog(dialogParent_, QString::fromStdString(choice.title));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(fileDialogFilter(choice.filter));
        dialog.setDefaultSuffix(QString::fromStdString(choice.defaultExtension));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    });
}

void QtPlatform::playSound(const std::string& path) {
    callOnGuiThread(*this, [&] {
        // The effect, the loop and both connections live on this stack frame. The GUI thread stays
        // in loop.exec(), still handling its other events, until the sound ends, fails or times
        // out.
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        QEventLoop loop;
        // The sound plays to its end; a file that cannot be played ends the wait at once.
        connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
            // Loading may finish later: a source that becomes Ready is started here, and Error
            // ends the wait.
            if (effect.status() == QSoundEffect::Error)
                loop.quit();
            else if (effect.status() == QSoundEffect::Ready && !effect.isPlaying())
                effect.play();
        });
        connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
            if (!effect.isPlaying())
                loop.quit();
        });
        // Caps the wait at 60 s, so a sound that never reports its end cannot hold the worker
        // forever.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // When loading finished before the connections were made, no later statusChanged comes, so
        // playing starts here.
        if (effect.status() == QSoundEffect::Ready)
            effect.play();
        // After an Error, the loop would only end by the 60 s timer, so it is skipped.
        if (effect.status() != QSoundEffect::Error)
            loop.exec();
    });
}

void QtPlatform::playInformationSound() {
    callOnGuiThread(*this, [] { QApplication::beep(); });
}

bool QtPlatform::openUrl(const std::string& url) {
    return callOnGuiThread(*this, [&] {
        const QString text = QString::fromStdString(url);
        const QUrl target =
            QFileInfo::exists(text) ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::TolerantMode);
        return QDesktopServices::openUrl(target);
    });
}

} // namespace veltrop::gui
