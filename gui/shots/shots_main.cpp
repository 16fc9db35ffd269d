// veltrop-screenshots OUTDIR [--data DIR]: renders every page and dialog of the desktop
// program to PNG files in OUTDIR, offscreen, on a temporary application folder seeded with
// the bundled data (DIR, by default ./data) and sample sites, lists and settings.
#include "core/app/app_state.h"
#include "core/base/platform.h"
#include "core/engines/engine_lists.h"
#include "core/site/batch_lists.h"
#include "core/site/profile_store.h"
#include "gui/app/main_window.h"
#include "gui/app/program_look.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/shots/shots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace veltrop;
using namespace veltrop::gui;

// Messages are printed, not shown; no dialog opens on its own.
class PrintingPlatform : public Platform {
public:
    // Writes each message to standard error, title dropped, so messages raised during shots appear
    // in the tool's output and nothing waits for a user.
    void showMessage(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    // Declines every save-file request.
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override {
        return std::nullopt;
    }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return true; }
};

// Logs each dialog the program tries to run modally by its object name and rejects it at once, so
// no shot waits on input.
class NoModals : public ModalRunner {
public:
    int run(QDialog& dialog) override {
        std::fprintf(stderr, "dialog not opened: %s\n", qPrintable(dialog.objectName()));
        return QDialog::Rejected;
    }
};

// Copies only the files directly inside from, not subfolders, into to (made if needed); returns
// false at the first failed copy, which includes a file already at the destination, since
// QFile::copy does not overwrite.
bool copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files);
    while (files.hasNext()) {
        files.next();
        if (!QFile::copy(files.filePath(), to + "/" + files.fileName()))
            return false;
    }
    return true;
}

SiteRecord sampleSite(int n) {
    SiteRecord site;
    site.scheme = "http://";
    site.pageAddress = "www.example" + std::to_string(n) + ".com/";
    site.title = "Harbour Lights Bed & Breakfast";
    site.description = "A quiet guest house by the harbour with six rooms, sea views and a "
                       "breakfast of local produce.";
    site.category = "Travel => General";
    const char* keys[] = {"bed and breakfast", "harbour", "guest house", "sea view",
                          "holiday",           "rooms",   "breakfast",   "coast"};
    // site.keys needs room for all eight keywords.
    for (std::size_t i = 0; i < std::size(keys); ++i)
        site.keys[i] = keys[i];
    site.name = "Ann Lee";
    site.email = "ann@example.com";
    site.company = "Harbour Lights Ltd";
    site.address = "12 Quay Street";
    site.city = "Port Isaac";
    site.state = "Cornwall";
    site.zip = "PL29 3RH";
    site.country = "United Kingdom";
    site.phone = "01208 880000";
    site.fax = "01208 880001";
    site.recomputeFullUrl();
    return site;
}

void seedSampleData(const AppDir& dir) {
    // Four profiles that differ only by address, the first also written as the last site; then two
    // engine lists and a batch list for the list dialogs to offer.
    for (int n = 1; n <= 4; ++n)
        saveProfile(dir, "Sample site " + std::to_string(n), sampleSite(n));
    writeLastSite(dir, sampleSite(1));
    saveEngineList(dir, "Directories", {"Bluefern Directory", "Euro Seek Links"});
    saveEngineList(dir, "Search engines", {"Alta Vista", "Excite"});
    saveBatchList(dir, "My sites", {"http://www.example1.com/", "http://www.example2.com/"});
}

} // namespace

int main(int argc, char** argv) {
    // Renders offscreen unless QT_QPA_PLATFORM is already set; it must be set before QApplication
    // is built, since the platform plugin is chosen then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrop"));
    applyProgramLook();

    // Drops the program name; --data and its value are removed so OUTDIR is the one argument left,
    // as in "out --data d" giving [out]. A trailing --data with no value stays and fails the count
    // check.
    QStringList args = QApplication::arguments().mid(1);
    QString dataDir = QStringLiteral("data");
    if (const qsizetype at = args.indexOf(QStringLiteral("--data"));
        at >= 0 && at + 1 < args.size()) {
        dataDir = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: veltrop-screenshots OUTDIR [--data DIR]\n");
        return 2;
    }
    const QString outDir = args.front();
    QDir().mkpath(outDir);

    // Removed when main returns; the bundled data is copied into its data subfolder.
    QTemporaryDir appFolder;
    if (!appFolder.isValid() || !copyFolder(dataDir, appFolder.filePath("data"))) {
        std::fprintf(stderr, "cannot seed a temporary application folder from %s\n",
                     qPrintable(dataDir));
        return 1;
    }
    const AppDir dir(appFolder.path().toStdString());
    seedSampleData(dir);
    // Writes default settings with firstTime cleared before the window, which is given this store,
    // is built.
    const SettingsStore settingsStore(appFolder.filePath("settings.ini").toStdString());
    Settings settings;
    settings.firstTime = false;
    settingsStore.write(settings);

    PrintingPlatform platform;
    NoModals modals;
    MainWindow window(dir, settingsStore, platform, modals);
    // Shown so that grab renders the window laid out.
    window.show();

    ShotList shots;
    // One shot per tab, named page-N-objectName with N from 1, registered ahead of the extra shots
    // so each page is shot first as it stands with the sample data.
    for (int index = 0; index < kPageCount; ++index) {
        const QString name = QStringLiteral("page-%1-%2")
                                 .arg(index + 1)
                                 .arg(window.pageControl()->widget(index)->objectName());
        shots.add(name, [index](MainWindow& w) -> std::unique_ptr<QWidget> {
            w.switchTo(static_cast<Page>(index));
            return nullptr;
        });
    }
    // Order matters: every shot runs on the same window and sees the state earlier shots left.
    addSiteDataShots(shots);
    addEnginesShots(shots);
    addSubmitShots(shots);
    addPageBuilderShots(shots);
    addSearchShots(shots);
    addRankingShots(shots);
    addOptionsShots(shots);
    addWindowShots(shots);

    int failures = 0;
    for (const Shot& shot : shots.shots()) {
        // A returned widget is rendered and then deleted at the end of this iteration; nullptr
        // means the main window itself is rendered.
        std::unique_ptr<QWidget> widget = shot.render(window);
        QWidget* target = widget ? widget.get() : &window;
        // A new widget is shown and events processed once before the common pass below, giving it
        // two passes to lay out and paint.
        if (widget) {
            widget->show();
            QApplication::processEvents();
        }
        QApplication::processEvents();
        const QString file = QDir(outDir).filePath(shot.name + ".png");
        // A failed save is counted and the loop goes on, so one bad file does not stop the rest;
        // any failure makes the exit code 1.
        if (!target->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
