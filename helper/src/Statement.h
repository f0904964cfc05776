#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace ravlo::helper {

class Database;

// One prepared statement. Values only ever reach SQL through the bind functions (indexes from
// 1); the SQL text itself is fixed in the code. Throws std::runtime_error with SQLite's text
// when preparing or stepping fails. Use it while holding the database's lock.
class Statement {
public:
    Statement(Database &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Statement &bind(int index, const std::optional<std::string> &text);
    Statement &bindNull(int index);

    // Advances to the next row; false when there is none.
    bool step();
    // Steps to the end (for statements without rows).
    void run();
    // Rows changed by the last run.
    int changes() const;

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    bool isNull(int column) const;

private:
    Database &db_;
    sqlite3_stmt *statement_ = nullptr;
};

} // namespace ravlo::helper
