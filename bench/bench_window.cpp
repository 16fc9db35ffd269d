// The desktop program's creation: building the main window (every creation step: settings,
// catalogue, last site, data version check, custom message and engines) until it has been
// shown and has painted, offscreen. Two application folders:
//   Bundled  the bundled data/ as it ships;
//   Large    a catalogue of 10,000 engines and a store of 10,000 saved site profiles.
// Target: Large within 1.5x Bundled.
// Run: build/bench/bench_window  (the folders are built under $TMPDIR, default /tmp)
#include "bench/app_folder.h"
#include "core/base/platform.h"
#include "gui/app/main_window.h"
#include "gui/app/program_look.h"
#include "gui/plumbing/modal_runner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using namespace veltrop;
using namespace veltrop::gui;

class SilentPlatform : public Platform {
public:
    void showMessage(const std::string& text, const std::string&) override {
        throw std::runtime_error("unexpected message: " + text);
    }
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override {
        return std::nullopt;
    }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return true; }
};

class NoModals : public ModalRunner {
public:
    int run(QDialog&) override { return QDialog::Rejected; }
};

// An application folder with the bundled data and a settings file (first use done).
struct AppFolder {
    explicit AppFolder(bool large) {
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        bench::makeAppFolder(folder.path().toStdString(),
                             folder.filePath("settings.ini").toStdString(), large);
    }
    SettingsStore settingsStore() const {
        return SettingsStore(folder.filePath("settings.ini").toStdString());
    }
    AppDir dir() const { return AppDir(folder.path().toStdString()); }

    QTemporaryDir folder;
};

void createAndShow(benchmark::State& state, const AppFolder& app) {
    SilentPlatform platform;
    NoModals modals;
    for (auto _ : state) {
        MainWindow window(app.dir(), app.settingsStore(), platform, modals);
        window.show();
        window.repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.state().availableEngines.size());
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}

void BM_CreateAndShowBundled(benchmark::State& state) {
    static const AppFolder app(false);
    createAndShow(state, app);
}
void BM_CreateAndShowLarge(benchmark::State& state) {
    static const AppFolder app(true);
    createAndShow(state, app);
}

BENCHMARK(BM_CreateAndShowBundled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAndShowLarge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyProgramLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
