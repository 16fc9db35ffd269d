// The scheduled jobs window: a job added from the proposed command into a crontab (a fake
// crontab command on PATH, temporary XDG folders: the user's own scheduler is never
// touched), its next and last run, its removal, and the commands the Rank Tracker and the
// IndexNow window propose.
#include "tests/gui/gui_fixture.h"

#include "core/schedule/job.h"
#include "gui/dialogs/indexnow_dialog.h"
#include "gui/dialogs/schedule_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>

using veltrop::gui::test::GuiFixture;
using namespace veltrop;
using namespace veltrop::gui;

class ScheduleDialogTest : public QObject {
    Q_OBJECT
private:
    // A temporary folder that lives for the whole test case, because PATH, XDG_* and HOME point
    // into it until the run ends.
    veltrop::test::TempDir fakes;
    // The file the fake crontab command reads and writes in place of the user's crontab.
    std::string crontab() const { return fakes.file("crontab"); }

    // Reads the text of every column of one row and dereferences each item, so every cell must
    // hold an item.
    static QStringList rowTexts(const QTableWidget* table, int row) {
        QStringList texts;
        for (int c = 0; c < table->columnCount(); ++c)
            texts << table->item(row, c)->text();
        return texts;
    }

private slots:
    void initTestCase() {
        // crontab -l prints the file, crontab - replaces it; no user systemd runs.
        veltrop::test::makeDirs(fakes.file("bin"));
        veltrop::test::makeDirs(fakes.file("runtime"));
        veltrop::test::makeDirs(fakes.file("config"));
        // The fake command handles "-l" by printing the file, or by failing with "no crontab for
        // tester" and exit code 1 when the file is missing. It handles "-" by replacing the file
        // from stdin and rejects anything else with exit code 2.
        const std::string script =
            "#!/bin/sh\ncase \"$1\" in\n-l) cat '" + crontab() +
            "' 2>/dev/null || { echo 'no crontab for tester' >&2; exit 1; } ;;\n-) cat > '" +
            crontab() + "' ;;\n*) exit 2 ;;\nesac\n";
        veltrop::test::writeBytes(fakes.file("bin/crontab"), script);
        // owner_all gives the script execute permission, so the shell can run it.
        std::filesystem::permissions(fakes.file("bin/crontab"), std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Putting the fake folder first on PATH makes it win over any system crontab. When PATH is
        // unset, "/usr/bin:/bin" follows it.
        setenv("PATH", (fakes.file("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", fakes.file("runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", fakes.file("config").c_str(), 1);
        setenv("HOME", fakes.path().c_str(), 1);
    }

    void addShowsTheJobThenItsLastRunThenRemoveTakesItOut() {
        GuiFixture f;
        const std::string folder = f.appFolder.path();
        // The dialog takes the app folder, the command-line program's path, the job's argument
        // words, the job name and the platform.
        ScheduleDialog dialog(
            folder, "/opt/veltrop/veltrop-cli",
            {"rank", "--site", "mysite.example", "--phrase", "web shop", "--source", "SearXNG"},
            QStringLiteral("rank-check"), f.platform);
        auto* command = dialog.findChild<QLineEdit*>(QStringLiteral("jobCommandEdit"));
        // The proposed command joins the words with spaces and puts double quotes around "web
        // shop". commandWords splits it back into the same seven words.
        QCOMPARE(command->text(),
                 QString("rank --site mysite.example --phrase \"web shop\" --source SearXNG"));
        QCOMPARE(commandWords(command->text()),
                 (std::vector<std::string>{"rank", "--site", "mysite.example", "--phrase",
                                           "web shop", "--source", "SearXNG"}));
        // "Mon 07:00" becomes the crontab fields minute 0, hour 7, any day of month, any month,
        // weekday 1.
        dialog.findChild<QComboBox*>(QStringLiteral("jobTimeBox"))->setEditText("Mon 07:00");
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("addJobButton")),
                          Qt::LeftButton);
        // A failing add would put its message in the test output.
        QVERIFY2(f.platform.messages.empty(),
                 f.platform.messages.empty() ? "" : f.platform.messages.front().c_str());
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("jobTable"));
        QCOMPARE(table->rowCount(), 1);
        // The columns are name, time, command, next run and last run. The next run is left to
        // cron, and the last run reads "never" until the log shows one.
        QCOMPARE(rowTexts(table, 0),
                 (QStringList{"rank-check", "Mon 07:00",
                              "rank --site mysite.example --phrase \"web shop\" --source SearXNG",
                              "cron decides", "never"}));
        const std::string line = veltrop::test::readBytes(crontab());
        QVERIFY(line.find("0 7 * * 1 ") == 0);
        // In the crontab line the phrase is quoted for the shell with single quotes.
        QVERIFY(line.find("'web shop'") != std::string::npos);

        // A run the job's log tells of.
        appendJobLogLine(folder, "rank-check", jobStartLine("rank-check", 1'800'000'000));
        appendJobLogLine(folder, "rank-check", jobEndLine("rank-check", 1'800'000'060, 0));
        dialog.reload();
        QVERIFY(table->item(0, 4)->text().contains("exit code 0"));

        table->selectRow(0);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("removeJobButton")),
                          Qt::LeftButton);
        // Removing the selected job empties the table and drops the job's name from the crontab.
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(veltrop::test::readBytes(crontab()).find("rank-check") == std::string::npos);
    }

    // The jobs run the veltrop-cli of this installation, wherever the layout puts it.
    void theCommandLineIsFoundInEachLayout() {
        // Each case builds its layout in a fresh temporary tree, and the found path is compared
        // with the canonical path of the placed program.
        struct Case {
            const char* what;
            const char* programDir; // the desktop program's folder
            const char* cli;        // where the layout puts veltrop-cli
        };
        const Case cases[] = {
            {"beside the program", "one", "one/veltrop-cli"},
            {"installed", "usr/libexec/veltrop", "usr/bin/veltrop-cli"},
            {"build tree", "build/gui", "build/cli/veltrop-cli"},
        };
        for (const auto& c : cases) {
            const veltrop::test::TempDir tree;
            veltrop::test::makeDirs(tree.file(c.programDir));
            const std::string cli = tree.file(c.cli);
            veltrop::test::makeDirs(std::filesystem::path(cli).parent_path().string());
            veltrop::test::writeBytes(cli, "#!/bin/sh\n");
            std::filesystem::permissions(cli, std::filesystem::perms::owner_all);
            const auto found = cliProgramPathFrom(QString::fromStdString(tree.file(c.programDir)));
            QVERIFY2(found == std::filesystem::canonical(cli).string(), c.what);
        }
        // A file that cannot be run is not taken.
        const veltrop::test::TempDir tree;
        veltrop::test::makeDirs(tree.file("bin"));
        veltrop::test::writeBytes(tree.file("bin/veltrop-cli"), "not a program");
        QVERIFY(cliProgramPathFrom(QString::fromStdString(tree.file("bin"))) !=
                tree.file("bin/veltrop-cli"));
    }

    void aRefusedJobSaysWhy() {
        GuiFixture f;
        // The name "bad name!" is refused on add, with one message and no row.
        ScheduleDialog dialog(f.appFolder.path(), "/opt/veltrop/veltrop-cli", {"rank"},
                              QStringLiteral("bad name!"), f.platform);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("addJobButton")),
                          Qt::LeftButton);
        QCOMPARE(f.platform.messages.size(), std::size_t{1});
        QCOMPARE(dialog.findChild<QTableWidget*>(QStringLiteral("jobTable"))->rowCount(), 0);
    }

    void theIndexNowWindowProposesItsSubmission() {
        GuiFixture f;
        f.openWindow();
        f.window().state().site.scheme = "https://";
        f.window().state().site.pageAddress = "www.site.example/";
        f.window().state().site.recomputeFullUrl();
        f.window().state().site.indexNowSitemap = "https://www.site.example/sitemap.xml";
        QString proposed;
        // Two handlers are queued in order: the first clicks "scheduleButton" on the IndexNow
        // dialog, and the second reads the command proposed in the schedule dialog that opens
        // next.
        f.answerNextDialog([](QDialog& d) { GuiFixture::click(d, "scheduleButton"); });
        f.answerNextDialog([&](QDialog& d) {
            proposed = d.findChild<QLineEdit*>(QStringLiteral("jobCommandEdit"))->text();
        });
        f.window().findChild<QAction*>(QStringLiteral("indexNowKeyAction"))->trigger();
        QCOMPARE(f.modals.opened.size(), 2);
        QCOMPARE(f.modals.opened.at(1), QString("ScheduleForm"));
        QCOMPARE(proposed, QString("submit --site https://www.site.example/ --engine IndexNow "
                                   "--sitemap https://www.site.example/sitemap.xml"));
    }
};

QTEST_MAIN(ScheduleDialogTest)
#include "schedule_dialog_test.moc"
