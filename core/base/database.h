// A SQLite database file shared by every program that uses the application folder at once:
// opened in WAL mode (readers never wait for a writer) with a busy time-out (a writer
// waits its turn instead of failing), its schema brought up to date by numbered steps.
//
// The schema's version is the database's user_version: step n (counted from 0) takes it
// from version n to n + 1. Opening runs, in one transaction, the steps the file has not had
// yet; a step never changes once released, and a new version adds a step at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace veltrop {

class Database;

// One step of the schema: the statements that take it to the next version. It runs inside
// the opening's transaction and throws IoError (from Database::exec) when a statement fails,
// which leaves the schema as it was.
using SchemaStep = void (*)(Database&);

// How long a write waits for another program's write to end before it fails.
inline constexpr int kDatabaseBusyMilliseconds = 5000;

// A prepared statement. Bind the values (numbered from 1), step through the rows, reset
// to use it again. Every failure throws IoError naming the database file.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False for a statement default-made, which has nothing to run.
    explicit operator bool() const { return stmt_ != nullptr; }

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    // The next row: true when there is one to read, false when the statement is done.
    bool step();
    // Runs a statement that returns no row (or whose rows do not matter) and resets it.
    void run();
    // Makes the statement ready to run again; the bound values stay.
    void reset();
    // Columns of the current row, numbered from 0; a text is valid until the next step.
    std::int64_t int64(int column) const;
    std::string_view text(int column) const;

private:
    [[noreturn]] void fail(int code) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Opens path (creating it when missing), sets WAL mode, full syncing of each commit and
    // the busy time-out, and runs the steps the file has not had. A file of a newer version
    // (more steps than given) is used as it is: later steps only add. Throws IoError naming
    // path when the file cannot be opened or a step fails.
    Database(const std::string& path, std::span<const SchemaStep> steps);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }
    // Runs statements that return no rows (one or several, separated by ";").
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
    // The schema's version (user_version).
    int schemaVersion() const;
    // The rows the last INSERT, UPDATE or DELETE that ended changed.
    std::int64_t changes() const;

    // A write transaction, begun at once (BEGIN IMMEDIATE: it waits for another writer
    // up to the busy time-out, then throws). Rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& db_;
        bool open_ = true;
    };

private:
    void close() noexcept;
    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace veltrop
