#pragma once

#include <mutex>
#include <string>

struct sqlite3;

namespace ravlo::helper {

// One SQLite connection to the engine's store, in WAL mode. Statements go through `Statement`
// with bound parameters only; `execute` is for fixed schema text. The connection is shared by
// the worker threads: every table takes `lock()` around its statements (a recursive mutex, so a
// table may call another while holding it).
class Database {
public:
    // Opens (creating) the file; throws std::runtime_error with SQLite's text on failure.
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return db_; }
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

    // Runs fixed SQL (no parameters); throws std::runtime_error on failure.
    void execute(const char *sql);

    // A transaction that rolls back unless committed. Hold `lock()` for its whole life.
    class Transaction {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &db_;
        bool done_ = false;
    };

private:
    sqlite3 *db_ = nullptr;
    std::recursive_mutex mutex_;
};

} // namespace ravlo::helper
