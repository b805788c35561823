/*
 * Wraps the MySQL/MariaDB C client in a Connection and a Statement. Connection opens with timeouts
 * and utf8mb4. Statement prepares SQL, binds values by their variant alternative and returns rows
 * as text. Client errors become ConnectionLost when the code means the server is gone, and
 * DatabaseError otherwise. Connection::select and begin run through reconnectingOnce, which
 * reopens the connection once after ConnectionLost unless a transaction is open. inTransaction_ is
 * set by begin and cleared by commit, rollback and close.
 */
#include "db/connection.h"

#include "db/database_error.h"

#include <algorithm>
#include <charconv>
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

namespace sonavel {
namespace {

// mysql_options reads these through pointers, so they are namespace-scope constants rather than
// temporaries.
constexpr unsigned connectTimeoutSeconds = 5;
constexpr unsigned readWriteTimeoutSeconds = 10;

// The storage behind one bound parameter; it must outlive the statement's execution.
struct ParameterStorage {
    // Zero-initialised, so date parts not set below, such as second_part and neg, stay zero.
    MYSQL_TIME time{};
    double number = 0;
    long long integer = 0;
};

// Appends the numeric client or server error code in parentheses to the library's message.
std::string errorText(const char* message, unsigned code) {
    return std::string(message) + " (kod " + std::to_string(code) + ")";
}

// The choice of exception decides whether reconnectingOnce will retry: only ConnectionLost is
// caught there.
[[noreturn]] void throwFor(const std::string& what, const char* message, unsigned code) {
    if (isConnectionLost(code))
        throw ConnectionLost(what + ": " + errorText(message, code));
    throw DatabaseError(what + ": " + errorText(message, code));
}

} // namespace

// Lists both client codes (CR_) and server codes (ER_), since either side may report a dropped
// connection.
bool isConnectionLost(unsigned errorCode) {
    switch (errorCode) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

// Needs MariaDB 10.5 or later. "5.5.5-10.11.6-MariaDB" loses its prefix, parses major 10 and minor
// 11, and gives true. "10.4.32-MariaDB" gives minor 4 and false. "8.0.36" lacks "MariaDB" and is
// false at once.
bool serverReturnsInsertedKeys(std::string_view serverVersion) {
    if (serverVersion.find("MariaDB") == std::string_view::npos)
        return false;
    // MariaDB announces itself to old clients behind the version they expect.
    if (serverVersion.starts_with("5.5.5-"))
        serverVersion.remove_prefix(6);
    int major = 0;
    int minor = 0;
    const char* end = serverVersion.data() + serverVersion.size();
    auto [next, error] = std::from_chars(serverVersion.data(), end, major);
    // A missing or non-numeric major part, or no dot after it, counts as not returning keys.
    if (error != std::errc{} || next == end || *next != '.')
        return false;
    if (std::from_chars(next + 1, end, minor).ec != std::errc{})
        return false;
    return major > 10 || (major == 10 && minor >= 5);
}

// Doubles each back-quote inside the name so it cannot end the quoting: a`b becomes `a``b`.
std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        quoted.push_back(c);
        if (c == '`')
            quoted.push_back('`');
    }
    quoted.push_back('`');
    return quoted;
}

// A null handle from mysql_stmt_init means the client could not allocate the statement.
Statement::Statement(MYSQL* connection, const std::string& sql) : statement_(mysql_stmt_init(connection)) {
    if (!statement_)
        throw DatabaseError("Brak pamięci na polecenie bazy danych");
    if (mysql_stmt_prepare(statement_, sql.data(), sql.size()) != 0) {
        // The destructor does not run for a constructor that throws.
        try {
            fail("Baza danych nie przyjęła polecenia");
        } catch (...) {
            // Frees the handle that the destructor never will, then lets the exception from fail
            // continue unchanged.
            mysql_stmt_close(statement_);
            throw;
        }
    }
}

Statement::~Statement() {
    mysql_stmt_close(statement_);
}

// Reads the error from the statement handle rather than the connection, since prepare, bind,
// execute and fetch failures are recorded there.
void Statement::fail(const std::string& what) const {
    throwFor(what, mysql_stmt_error(statement_), mysql_stmt_errno(statement_));
}

void Statement::bindAndExecute(const std::vector<Value>& parameters) {
    // The parameter count must equal the placeholder count; a mismatch throws before anything
    // reaches the server.
    if (parameters.size() != mysql_stmt_param_count(statement_))
        throw DatabaseError("Liczba wartości nie zgadza się z poleceniem bazy danych");
    std::vector<MYSQL_BIND> binds(parameters.size());
    // Both vectors are sized up front so no element moves: binds keep pointers into storage until
    // execute returns. Text values point straight into the caller's strings instead.
    std::vector<ParameterStorage> storage(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        MYSQL_BIND& bind = binds[i];
        ParameterStorage& store = storage[i];
        const Value& value = parameters[i];
        if (const auto* text = std::get_if<std::string>(&value)) {
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = const_cast<char*>(text->data());
            bind.buffer_length = text->size();
        } else if (const auto* number = std::get_if<double>(&value)) {
            store.number = *number;
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &store.number;
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            store.integer = *integer;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &store.integer;
        } else if (const auto* time = std::get_if<ColumnDateTime>(&value)) {
            // Calendar fields are copied one by one; time_type DATETIME tells the client that both
            // the date and the time are set.
            store.time.year = static_cast<unsigned>(time->year);
            store.time.month = time->month;
            store.time.day = time->day;
            store.time.hour = time->hour;
            store.time.minute = time->minute;
            store.time.second = time->second;
            store.time.time_type = MYSQL_TIMESTAMP_DATETIME;
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &store.time;
        } else {
            // Any other alternative of Value, such as std::monostate, is sent as SQL NULL without
            // a buffer.
            bind.buffer_type = MYSQL_TYPE_NULL;
        }
    }
    // Binding is skipped for a statement without parameters, whose binds vector is empty.
    if (!binds.empty() && mysql_stmt_bind_param(statement_, binds.data()))
        fail("Nie można przekazać wartości do bazy danych");
    if (mysql_stmt_execute(statement_) != 0)
        fail("Baza danych odrzuciła polecenie");
}

std::uint64_t Statement::execute(const std::vector<Value>& parameters) {
    bindAndExecute(parameters);
    // Reads the key that the client library keeps for this statement's last execution.
    return mysql_stmt_insert_id(statement_);
}

std::vector<TextRow> Statement::select(const std::vector<Value>& parameters) {
    // Asks mysql_stmt_store_result to fill max_length in the metadata, which sizes the buffers
    // below.
    my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(statement_, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    bindAndExecute(parameters);
    // The whole result is buffered on the client, so the row count is known for reserve and a
    // single column can be fetched again.
    if (mysql_stmt_store_result(statement_) != 0)
        fail("Nie można odczytać wierszy z bazy danych");
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(statement_),
                                                                      &mysql_free_result);
    std::vector<TextRow> rows;
    // A statement without a result set gives no metadata, and so an empty list.
    if (!metadata)
        return rows;
    const unsigned columns = mysql_num_fields(metadata.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
    std::vector<MYSQL_BIND> binds(columns);
    std::vector<std::vector<char>> buffers(columns);
    std::vector<unsigned long> lengths(columns);
    std::vector<my_bool> nulls(columns);
    std::vector<my_bool> truncated(columns);
    for (unsigned c = 0; c < columns; ++c) {
        // Numbers and dates converted to text need room beyond what max_length tells of strings.
        buffers[c].resize(std::max<unsigned long>(fields[c].max_length, 64) + 1);
        binds[c].buffer_type = MYSQL_TYPE_STRING;
        binds[c].buffer = buffers[c].data();
        binds[c].buffer_length = buffers[c].size();
        binds[c].length = &lengths[c];
        binds[c].is_null = &nulls[c];
        binds[c].error = &truncated[c];
    }
    if (mysql_stmt_bind_result(statement_, binds.data()))
        fail("Nie można odczytać wierszy z bazy danych");
    rows.reserve(mysql_stmt_num_rows(statement_));
    while (true) {
        const int status = mysql_stmt_fetch(statement_);
        if (status == MYSQL_NO_DATA)
            break;
        // 1 is an error. MYSQL_DATA_TRUNCATED is neither value, so truncated columns fall through
        // to the length check below.
        if (status == 1)
            fail("Nie można odczytać wiersza z bazy danych");
        TextRow row(columns);
        for (unsigned c = 0; c < columns; ++c) {
            // A null column stays an empty optional in the row.
            if (nulls[c])
                continue;
            // lengths holds the value's full length even when only part of it fit in the buffer.
            if (lengths[c] > buffers[c].size()) {
                // A value longer than the buffer: fetch it again whole.
                std::vector<char> whole(lengths[c]);
                MYSQL_BIND again{};
                again.buffer_type = MYSQL_TYPE_STRING;
                again.buffer = whole.data();
                again.buffer_length = whole.size();
                unsigned long length = 0;
                again.length = &length;
                if (mysql_stmt_fetch_column(statement_, &again, c, 0) != 0)
                    fail("Nie można odczytać wartości z bazy danych");
                // Takes no more bytes than the buffer holds, should the reported length differ.
                row[c] = std::string(whole.data(), std::min<unsigned long>(length, whole.size()));
            } else {
                row[c] = std::string(buffers[c].data(), lengths[c]);
            }
        }
        rows.push_back(std::move(row));
    }
    // Frees the client-side buffered result so the statement can run again.
    mysql_stmt_free_result(statement_);
    return rows;
}

Connection::Connection(const DatabaseSettings& settings) : settings_(settings) {
    open();
}

// Called by the constructor and by reconnectingOnce after close; each call makes a fresh handle
// and re-reads the server version.
void Connection::open() {
    connection_ = mysql_init(nullptr);
    if (!connection_)
        throw DatabaseError("Brak pamięci na połączenie z bazą danych");
    // These options take effect only when set between mysql_init and mysql_real_connect.
    mysql_options(connection_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(connection_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeoutSeconds);
    mysql_options(connection_, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeoutSeconds);
    mysql_options(connection_, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeoutSeconds);
    // The password goes to the library only; messages show the masked URL.
    if (!mysql_real_connect(connection_, settings_.host.c_str(), settings_.user.c_str(),
                            settings_.password.c_str(), settings_.database.c_str(), settings_.port, nullptr,
                            0)) {
        const std::string reason = errorText(mysql_error(connection_), mysql_errno(connection_));
        // The error text is read before close frees the handle. close also leaves connection_
        // null, so a later select or begin tries to open again.
        close();
        throw DatabaseError("Nie można połączyć się z bazą danych " + settings_.maskedUrl() + ": " + reason);
    }
    returnsInsertedKeys_ = serverReturnsInsertedKeys(mysql_get_server_info(connection_));
}

// Accepts an already closed connection by skipping a null handle. Clearing inTransaction_ matters
// because the server drops an open transaction with the connection.
void Connection::close() noexcept {
    if (connection_)
        mysql_close(connection_);
    connection_ = nullptr;
    inTransaction_ = false;
}

Connection::~Connection() {
    close();
}

void Connection::fail(const std::string& what) const {
    throwFor(what, mysql_error(connection_), mysql_errno(connection_));
}

// With no handle, it opens and runs the operation once, without retry. Otherwise a ConnectionLost
// inside a transaction is rethrown, since that work is gone. Outside one, it closes, reopens and
// runs the operation a second and last time, so a second ConnectionLost propagates.
template <typename Operation> auto Connection::reconnectingOnce(Operation operation) {
    if (!connection_) {
        // An earlier attempt to reconnect failed: try again now.
        open();
        return operation();
    }
    try {
        return operation();
    } catch (const ConnectionLost& lost) {
        if (inTransaction_)
            throw;
        close();
        try {
            open();
        } catch (const DatabaseError& error) {
            // A failed reopen reports both the lost connection and the reason the new one failed.
            throw DatabaseError(std::string("Połączenie z bazą danych zostało zerwane (") + lost.what() +
                                "), a ponowne połączenie nie powiodło się. " + error.what());
        }
        return operation();
    }
}

std::unique_ptr<Statement> Connection::prepare(const std::string& sql) {
    // prepare never reconnects; a missing handle throws ConnectionLost at once.
    if (!connection_)
        throw ConnectionLost("Brak połączenia z bazą danych " + settings_.maskedUrl());
    return std::make_unique<Statement>(connection_, sql);
}

std::vector<TextRow> Connection::select(const std::string& sql, const std::vector<Value>& parameters) {
    // Makes a new Statement on each run, closed when the lambda returns, so a retry after
    // reconnecting prepares it on the new handle.
    return reconnectingOnce([&] { return Statement(connection_, sql).select(parameters); });
}

void Connection::begin() {
    // Nested transactions are refused.
    if (inTransaction_)
        throw DatabaseError("Transakcja bazy danych jest już otwarta");
    reconnectingOnce([&] {
        if (mysql_query(connection_, "START TRANSACTION") != 0)
            fail("Nie można rozpocząć transakcji");
    });
    // Set only after START TRANSACTION succeeded, so a failed begin leaves no transaction marked
    // open.
    inTransaction_ = true;
}

void Connection::commit() {
    if (!connection_)
        throw ConnectionLost("Brak połączenia z bazą danych " + settings_.maskedUrl());
    const bool failed = mysql_commit(connection_) != 0;
    // Cleared before the outcome is checked, so the flag is false after every commit attempt,
    // whether it failed or not.
    inTransaction_ = false;
    if (!failed)
        return;
    const unsigned code = mysql_errno(connection_);
    // A lost connection during commit becomes CommitOutcomeUnknown, not ConnectionLost, so nothing
    // retries it. Any other failure reaches fail and throws DatabaseError.
    if (isConnectionLost(code))
        throw CommitOutcomeUnknown(
            "połączenie z bazą danych zostało zerwane podczas zatwierdzania transakcji (" +
            errorText(mysql_error(connection_), code) +
            "). Baza zapisuje transakcję w całości albo wcale, ale nie wiadomo, "
            "czy zdążyła: sprawdź w bazie, czy wiersze zostały zapisane, zanim "
            "dodasz je ponownie");
    fail("Baza danych nie zatwierdziła transakcji");
}

void Connection::rollback() noexcept {
    // The result of mysql_rollback is ignored, which keeps the noexcept promise.
    if (connection_)
        mysql_rollback(connection_);
    inTransaction_ = false;
}

unsigned long Connection::threadId() const {
    // Returns 0 when no connection is open.
    return connection_ ? mysql_thread_id(connection_) : 0;
}

} // namespace sonavel
