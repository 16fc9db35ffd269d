/*
 * Wraps the SQLite C API. Statement owns a prepared statement and turns each failing result code
 * into IoError naming the database file, while Database owns the connection. The constructor opens
 * the file, switches to WAL with retries while busy, and sets full sync and foreign keys. It then
 * runs the missing schema steps in one Transaction and stores their count in user_version. A
 * Transaction begins at once and rolls back in its destructor unless commit ran.
 */
#include "core/base/database.h"

#include "core/base/files.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <utility>

namespace veltrop {

namespace {

// Gives an empty name when there is no connection or the library reports no file.
std::string fileOf(sqlite3* db) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? name : "";
}

// With a connection, the message is that connection's last error; without one, only the code's
// generic text is available.
[[noreturn]] void failOn(sqlite3* db, int code) {
    throw IoError(fileOf(db), db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (code != SQLITE_OK)
        failOn(db, code);
}

Statement::~Statement() {
    // A moved-from or default-made statement has a null handle, which sqlite3_finalize accepts as
    // a no-op.
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::fail(int code) const {
    failOn(db_, code);
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes the library copy the text, so the viewed string may end once bind
    // returns.
    const int code =
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    const int code = sqlite3_bind_int64(stmt_, index, value);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Resetting after an error lets the statement be run again once the exception is handled.
    sqlite3_reset(stmt_);
    fail(code);
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string_view Statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column gives a null pointer and an empty view. The length is read after the text
    // call, so embedded NUL bytes are kept.
    return bytes ? std::string_view(bytes,
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
}

Database::Database(const std::string& path, std::span<const SchemaStep> steps) : path_(path) {
    // The library's count of its memory takes a lock around every allocation; nothing
    // here reads it. Set once, before the library starts.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    const int code =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // A failed open may still leave a handle that holds the reason, so the reason is copied
        // before close() frees the handle.
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        close();
        throw IoError(path, reason);
    }
    // A constructor that throws gets no destructor call, so every failure from here on closes the
    // connection itself.
    try {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kDatabaseBusyMilliseconds);
        // Turning WAL on takes the file for a moment: a program that opens it at the same
        // time may be told "busy" without the time-out being waited for, so it tries again.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kDatabaseBusyMilliseconds);
        for (;;) {
            const int wal = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (wal == SQLITE_OK)
                break;
            // The low byte is the primary code, because extended codes are on;
            // SQLITE_BUSY_RECOVERY, for example, still counts as busy. Any other error, or busy
            // past the 5000 ms deadline, throws.
            if ((wal & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > until)
                failOn(db_, wal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Each commit reaches the disk: what a run recorded survives a power cut too.
        exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
        // A file already at or past the step count takes no write lock at all. For example, a file
        // at version 3 with 5 steps runs steps[3] and steps[4].
        if (schemaVersion() < static_cast<int>(steps.size())) {
            Transaction transaction(*this);
            // Another program may have brought it up to date while this one waited.
            for (int version = schemaVersion(); version < static_cast<int>(steps.size()); ++version)
                steps[static_cast<std::size_t>(version)](*this);
            // The version is written inside the same transaction, so a failing step leaves both
            // the schema and user_version unchanged.
            exec("PRAGMA user_version=" + std::to_string(steps.size()));
            transaction.commit();
        }
    } catch (...) {
        close();
        throw;
    }
}

Database::~Database() {
    close();
}

Database::Database(Database&& other) noexcept
    : path_(std::move(other.path_)), db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

// After a move or an earlier close, db_ is null, which sqlite3_close_v2 treats as a no-op.
void Database::close() noexcept {
    // Statements still open keep the connection until they end (sqlite3_close_v2).
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise.
    const std::string text(sql);
    const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        failOn(db_, code);
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(db_);
}

int Database::schemaVersion() const {
    Statement version(db_, "PRAGMA user_version");
    // A new file reads 0, so every step runs on it.
    return version.step() ? static_cast<int>(version.int64(0)) : 0;
}

Database::Transaction::Transaction(Database& db) : db_(db) {
    // IMMEDIATE takes the write lock at BEGIN, so any wait for another writer happens here, under
    // the busy time-out.
    db_.exec("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
    // The rollback's result is ignored, since a destructor cannot report it by throwing.
    if (open_)
        sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit() {
    db_.exec("COMMIT");
    // open_ is cleared only once COMMIT succeeds, so after a failed commit the destructor still
    // rolls back.
    open_ = false;
}

} // namespace veltrop
