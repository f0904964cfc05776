/*
 * Carries one SQLite statement from preparing to finalising: bind the values, step to a row, then
 * read that row's columns. The bind functions return the statement so that calls can be chained.
 * The database is kept by reference for error texts and change counts, so it must outlive the
 * statement.
 */
#include "Statement.h"

#include "Database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ravlo::helper {

Statement::Statement(Database &db, const char *sql) : db_(db)
{
    // On failure SQLite leaves the handle null, so throwing here, which skips the destructor,
    // leaks nothing.
    if (sqlite3_prepare_v2(db_.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("store: cannot prepare a statement: ") + sqlite3_errmsg(db_.handle()));
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

Statement &Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may go away
    // before the statement is stepped.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    sqlite3_bind_double(statement_, index, value);
    return *this;
}

Statement &Statement::bind(int index, const std::optional<std::string> &text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    sqlite3_bind_null(statement_, index);
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db_.handle()));
}

void Statement::run()
{
    while (step()) {
    }
}

int Statement::changes() const
{
    // SQLite keeps this count per connection, so read it before another statement changes rows
    // there.
    return sqlite3_changes(db_.handle());
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const
{
    // Fetched before the size, since this call may convert the value to UTF-8 and the size must be
    // that of the converted text. NULL gives an empty string; `optionalText` tells the two apart.
    const auto *bytes = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

} // namespace ravlo::helper
