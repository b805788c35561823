/*
 * Wraps the MySQL C client for the uploads. Connection opens one session with a UTF-8 character
 * set and timeouts, builds Statements from its handle, and drives transactions with begin, commit
 * and rollback. A Statement is prepared once from SQL text; bindAndExecute turns each Value
 * alternative into a MYSQL_BIND. select reads every column of the buffered result back as text
 * into TextRow. Each library failure becomes a DatabaseError that carries the library's message
 * and error code.
 */
#include "helpers/database/database_connection.h"

#include "helpers/database/database_error.h"

#include <algorithm>
#include <mysql.h>

namespace sonavel {
namespace {

constexpr unsigned connectTimeoutSeconds = 5;
constexpr unsigned readWriteTimeoutSeconds = 10;

// The storage behind one bound parameter; it must outlive the statement's execution.
struct ParameterStorage {
    // Only the slot matching the Value's alternative is used; strings are bound in place from the
    // caller's text instead.
    MYSQL_TIME time{};
    double number = 0;
    long long integer = 0;
};

} // namespace

// Wraps a name in backticks for use in SQL and doubles each backtick inside it, so a`b becomes
// `a``b`.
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

Statement::Statement(MYSQL* connection, const std::string& sql) : statement_(mysql_stmt_init(connection)) {
    if (!statement_)
        throw DatabaseError("Brak pamięci na polecenie bazy danych");
    if (mysql_stmt_prepare(statement_, sql.data(), sql.size()) != 0)
        fail("Baza danych nie przyjęła polecenia");
}

Statement::~Statement() {
    mysql_stmt_close(statement_);
}

void Statement::fail(const std::string& what) const {
    throw DatabaseError(what + ": " + mysql_stmt_error(statement_) + " (kod " +
                        std::to_string(mysql_stmt_errno(statement_)) + ")");
}

void Statement::bindAndExecute(const std::vector<Value>& parameters) {
    // A mismatch with the number of placeholders is caught here, before anything is bound.
    if (parameters.size() != mysql_stmt_param_count(statement_))
        throw DatabaseError("Liczba wartości nie zgadza się z poleceniem bazy danych");
    // Both vectors are sized once and never grow, so the addresses stored in the binds stay valid
    // through the execute below.
    std::vector<MYSQL_BIND> binds(parameters.size());
    std::vector<ParameterStorage> storage(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        MYSQL_BIND& bind = binds[i];
        ParameterStorage& store = storage[i];
        const Value& value = parameters[i];
        if (const auto* text = std::get_if<std::string>(&value)) {
            bind.buffer_type = MYSQL_TYPE_STRING;
            // The library's buffer field is not const; an input parameter is only read from it.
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
        } else if (const auto* time = std::get_if<DateTime>(&value)) {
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
            bind.buffer_type = MYSQL_TYPE_NULL;
        }
    }
    // A statement without placeholders skips the binding call entirely.
    if (!binds.empty() && mysql_stmt_bind_param(statement_, binds.data()))
        fail("Nie można przekazać wartości do bazy danych");
    if (mysql_stmt_execute(statement_) != 0)
        fail("Baza danych odrzuciła polecenie");
}

std::uint64_t Statement::execute(const std::vector<Value>& parameters) {
    bindAndExecute(parameters);
    // Returns the AUTO_INCREMENT value produced by this execution, or zero when it produced none.
    return mysql_stmt_insert_id(statement_);
}

std::vector<TextRow> Statement::select(const std::vector<Value>& parameters) {
    // Asks the library to fill each field's max_length during mysql_stmt_store_result. It must be
    // set before that call, because the buffers below are sized from it.
    my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(statement_, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    bindAndExecute(parameters);
    // The whole result is buffered on the client, which gives the row count for reserve and lets a
    // column be fetched again after a truncated fetch.
    if (mysql_stmt_store_result(statement_) != 0)
        fail("Nie można odczytać wierszy z bazy danych");
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(statement_),
                                                                      &mysql_free_result);
    std::vector<TextRow> rows;
    // A statement that returns no result set, such as an INSERT, has no metadata and yields no
    // rows.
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
        // Every column is requested as text, and the library converts numbers and dates into it.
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
        // Status 1 is an error. MYSQL_DATA_TRUNCATED matches neither check and goes on to the
        // per-column length check below.
        if (status == 1)
            fail("Nie można odczytać wiersza z bazy danych");
        TextRow row(columns);
        for (unsigned c = 0; c < columns; ++c) {
            if (nulls[c])
                continue;
            // lengths holds the value's full length even when the fetch cut it to the buffer.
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
                // The length is capped at the buffer, so a reported length never reads past it.
                row[c] = std::string(whole.data(), std::min<unsigned long>(length, whole.size()));
            } else {
                row[c] = std::string(buffers[c].data(), lengths[c]);
            }
        }
        rows.push_back(std::move(row));
    }
    // Frees the buffered rows so the same statement can be executed again.
    mysql_stmt_free_result(statement_);
    return rows;
}

Connection::Connection(const DatabaseSettings& settings)
    : settings_(settings), connection_(mysql_init(nullptr)) {
    if (!connection_)
        throw DatabaseError("Brak pamięci na połączenie z bazą danych");
    // utf8mb4 carries any UTF-8 text, four-byte characters included, in both directions.
    mysql_options(connection_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(connection_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeoutSeconds);
    mysql_options(connection_, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeoutSeconds);
    mysql_options(connection_, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeoutSeconds);
    // The password goes to the library only; messages show the masked URL.
    if (!mysql_real_connect(connection_, settings.host.c_str(), settings.user.c_str(),
                            settings.password.c_str(), settings.database.c_str(), settings.port, nullptr,
                            0)) {
        // The message is read before mysql_close, which frees the handle that holds it.
        const std::string reason =
            std::string(mysql_error(connection_)) + " (kod " + std::to_string(mysql_errno(connection_)) + ")";
        mysql_close(connection_);
        connection_ = nullptr;
        throw DatabaseError("Nie można połączyć się z bazą danych " + settings.maskedUrl() + ": " + reason);
    }
}

Connection::~Connection() {
    if (connection_)
        mysql_close(connection_);
}

void Connection::fail(const std::string& what) const {
    throw DatabaseError(what + ": " + mysql_error(connection_) + " (kod " +
                        std::to_string(mysql_errno(connection_)) + ")");
}

std::unique_ptr<Statement> Connection::prepare(const std::string& sql) {
    return std::make_unique<Statement>(connection_, sql);
}

// The temporary statement is closed when this expression ends, after its rows are returned.
std::vector<TextRow> Connection::select(const std::string& sql, const std::vector<Value>& parameters) {
    return Statement(connection_, sql).select(parameters);
}

void Connection::begin() {
    // A plain query starts the transaction. Writes that follow on this connection stay uncommitted
    // until commit or rollback.
    if (mysql_query(connection_, "START TRANSACTION") != 0)
        fail("Nie można rozpocząć transakcji");
}

void Connection::commit() {
    if (mysql_commit(connection_))
        fail("Baza danych nie zatwierdziła transakcji");
}

// Ignores the library's result, so it can be called while another error is already being handled.
void Connection::rollback() noexcept {
    mysql_rollback(connection_);
}

unsigned long Connection::threadId() const {
    return mysql_thread_id(connection_);
}

} // namespace sonavel
