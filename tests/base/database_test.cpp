// The database layer: schema steps run once each and in order, a failing step leaves the
// schema as it was, the application folder's database from version 0, and a writer that
// waits for another program's write instead of failing.
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/database.h"
#include "core/base/files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace veltrop {
namespace {

std::vector<int> stepsRun; // the steps of the schema below, in the order they ran

void stepOne(Database& db) {
    stepsRun.push_back(1);
    db.exec("CREATE TABLE one (a INTEGER)");
}
void stepTwo(Database& db) {
    stepsRun.push_back(2);
    db.exec("CREATE TABLE two (b TEXT)");
}
void stepThree(Database& db) {
    stepsRun.push_back(3);
    db.exec("CREATE TABLE three (c TEXT)");
}
void brokenStep(Database& db) {
    stepsRun.push_back(0);
    db.exec("CREATE TABLE half (d TEXT); CREATE TABLE one (a INTEGER)"); // one exists
}

std::vector<std::string> tablesOf(const Database& db) {
    std::vector<std::string> names;
    Statement list =
        db.prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    while (list.step())
        names.emplace_back(list.text(0));
    return names;
}

std::string pragma(const Database& db, const std::string& name) {
    Statement read = db.prepare("PRAGMA " + name);
    return read.step() ? std::string(read.text(0)) : "";
}

TEST(DatabaseSchema, EachStepRunsOnceInOrderAndAFailingStepChangesNothing) {
    test::TempDir folder;
    const std::string path = folder.file("test.db");
    stepsRun.clear();
    {
        const SchemaStep steps[] = {&stepOne, &stepTwo};
        const Database db(path, steps);
        EXPECT_EQ(db.schemaVersion(), 2);
        EXPECT_EQ(tablesOf(db), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(pragma(db, "journal_mode"), "wal");
        EXPECT_EQ(pragma(db, "busy_timeout"), std::to_string(kDatabaseBusyMilliseconds));
    }
    EXPECT_EQ(stepsRun, (std::vector<int>{1, 2}));
    {
        // A later version adds a step: only that one runs.
        const SchemaStep steps[] = {&stepOne, &stepTwo, &stepThree};
        const Database db(path, steps);
        EXPECT_EQ(db.schemaVersion(), 3);
        EXPECT_EQ(tablesOf(db), (std::vector<std::string>{"one", "three", "two"}));
    }
    EXPECT_EQ(stepsRun, (std::vector<int>{1, 2, 3}));
    {
        // An earlier version opens a newer file as it is.
        const SchemaStep steps[] = {&stepOne};
        const Database db(path, steps);
        EXPECT_EQ(db.schemaVersion(), 3);
    }
    EXPECT_EQ(stepsRun, (std::vector<int>{1, 2, 3}));
    {
        const SchemaStep steps[] = {&stepOne, &stepTwo, &stepThree, &brokenStep};
        try {
            Database db(path, steps);
            ADD_FAILURE() << "a failing step was not reported";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
        }
    }
    const SchemaStep steps[] = {&stepOne, &stepTwo, &stepThree};
    const Database db(path, steps);
    EXPECT_EQ(db.schemaVersion(), 3);
    EXPECT_EQ(tablesOf(db), (std::vector<std::string>{"one", "three", "two"}));
}

TEST(DatabaseSchema, TheApplicationDatabaseFromVersionZero) {
    test::TempDir app;
    const AppDir dir(app.path());
    test::makeDirs(app.file("sites"));
    {
        // A database of version 0 that holds a table of its own (made by hand).
        Database db(dir.path(kDatabaseFile), {});
        db.exec("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('kept')");
        EXPECT_EQ(db.schemaVersion(), 0);
    }
    const Database db = openAppDatabase(dir);
    EXPECT_EQ(db.schemaVersion(), static_cast<int>(appSchemaSteps().size()));
    EXPECT_EQ(tablesOf(db),
              (std::vector<std::string>{"indexnow_endpoints", "indexnow_posted", "indexnow_posts",
                                        "indexnow_urls", "notes", "rank_history", "rank_tracked",
                                        "site_indexnow"}));
    EXPECT_EQ(pragma(db, "journal_mode"), "wal");
    EXPECT_EQ(pragma(db, "integrity_check"), "ok");
    Statement notes = db.prepare("SELECT t FROM notes");
    ASSERT_TRUE(notes.step());
    EXPECT_EQ(notes.text(0), "kept");
}

TEST(DatabaseSchema, AFileThatIsNoDatabaseIsRefusedWithItsName) {
    test::TempDir folder;
    const std::string path = folder.file("test.db");
    test::writeBytes(path, std::string(4096, 'x'));
    try {
        Database db(path, appSchemaSteps());
        ADD_FAILURE() << "a file that is no database was opened";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::readBytes(path), std::string(4096, 'x'));
}

TEST(DatabaseWrites, AWriterWaitsForAnotherProgramsWriteToEnd) {
    test::TempDir app;
    const AppDir dir(app.path());
    Database first = openAppDatabase(dir);
    Database second = openAppDatabase(dir);
    std::thread other;
    std::string failure;
    {
        Database::Transaction holding(first);
        first.exec("INSERT INTO indexnow_endpoints(address) VALUES ('first')");
        // The second program's write begins while the first holds the database, and goes
        // on once the first commits (a quarter of a second later).
        other = std::thread([&] {
            try {
                Database::Transaction waiting(second);
                second.exec("INSERT INTO indexnow_endpoints(address) VALUES ('second')");
                waiting.commit();
            } catch (const IoError& e) {
                failure = e.what();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        holding.commit();
    }
    other.join();
    EXPECT_EQ(failure, "");
    Statement count = first.prepare("SELECT count(*) FROM indexnow_endpoints");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), 2);
}

} // namespace
} // namespace veltrop
