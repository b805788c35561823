#pragma once

#include "db/database_settings.h"
#include "db/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

namespace sonavel {

// One row as the server returns it: each column's text, nothing for null.
using TextRow = std::vector<std::optional<std::string>>;

// Back-quoted identifier for SQL text; values never go into SQL text, only into statement parameters.
std::string quoteIdentifier(const std::string& name);

// A prepared statement of a connection; values are bound as parameters only.
class Statement {
public:
    Statement(st_mysql* connection, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Runs the statement with these parameters and returns the generated key of an INSERT.
    std::uint64_t execute(const std::vector<Value>& parameters);
    // Runs a SELECT and returns every row as text.
    std::vector<TextRow> select(const std::vector<Value>& parameters);

private:
    void bindAndExecute(const std::vector<Value>& parameters);
    [[noreturn]] void fail(const std::string& what) const;

    st_mysql_stmt* statement_ = nullptr;
};

// A connection to the results database under the utf8mb4 character set. Connecting, reading and
// writing give up after a few seconds, so an unreachable server gives an error, not a hang.
//
// A lab's server restarts and closes idle connections (wait_timeout). A read or a transaction that
// finds the connection gone opens it again once and starts over; inside a transaction nothing is
// retried, since the server has already dropped what the transaction wrote.
class Connection {
public:
    explicit Connection(const DatabaseSettings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::unique_ptr<Statement> prepare(const std::string& sql);
    // Reads rows; reconnects once when the connection was lost while no transaction is open.
    std::vector<TextRow> select(const std::string& sql, const std::vector<Value>& parameters = {});

    // Starts a transaction, on a reopened connection when the old one was lost.
    void begin();
    // Throws DatabaseError; when the connection breaks during the commit itself, the server has
    // stored the transaction whole or not at all and the message says that it cannot tell which.
    void commit();
    // Undoes the open transaction; a connection that was lost has already dropped it on the server.
    void rollback() noexcept;
    bool inTransaction() const { return inTransaction_; }

    unsigned long threadId() const;
    // Whether the server returns the generated keys of a multi-row INSERT (MariaDB 10.5 and later:
    // INSERT … RETURNING). Elsewhere each new row needs a statement of its own for its key.
    bool returnsInsertedKeys() const { return returnsInsertedKeys_; }
    // Writes each new row with a statement of its own even where the server could return the keys of
    // several, as every other server is written to.
    void insertRowByRow() { returnsInsertedKeys_ = false; }
    const DatabaseSettings& settings() const { return settings_; }

private:
    void open();
    void close() noexcept;
    // Runs an operation that starts nothing on the server when it fails; after ConnectionLost
    // outside a transaction it runs once more on a new connection.
    template <typename Operation> auto reconnectingOnce(Operation operation);
    [[noreturn]] void fail(const std::string& what) const;

    DatabaseSettings settings_;
    st_mysql* connection_ = nullptr;
    bool inTransaction_ = false;
    bool returnsInsertedKeys_ = false;
};

// Whether a server of this version (mysql_get_server_info: "10.11.6-MariaDB-0+deb12u1",
// "5.5.5-10.11.6-MariaDB", "8.0.36") answers INSERT … RETURNING.
bool serverReturnsInsertedKeys(std::string_view serverVersion);

// Whether a client error code means that the connection to the server is gone.
bool isConnectionLost(unsigned errorCode);

} // namespace sonavel
