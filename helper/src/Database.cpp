/*
 * Wraps one SQLite connection so that a failed open or a failed `execute` becomes a
 * std::runtime_error and an unfinished transaction is undone.
 */
#include "Database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ravlo::helper {

Database::Database(const std::string &path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // SQLite usually leaves a handle even after a failed open; its message belongs to that
        // handle, so it is copied before the close.
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the store " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = NORMAL");
    execute("PRAGMA foreign_keys = ON");
}

Database::~Database()
{
    sqlite3_close(db_);
}

void Database::execute(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("store: " + text);
    }
}

Database::Transaction::Transaction(Database &db) : db_(db)
{
    db_.execute("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction()
{
    // Goes past `execute`, which could throw out of a destructor.
    if (!done_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit()
{
    db_.execute("COMMIT");
    // Set only once COMMIT went through; if it throws, the destructor still rolls back.
    done_ = true;
}

} // namespace ravlo::helper
