#pragma once

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/record.h"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The connection of a process with its bound record classes and the pending set of new records.
class UnitOfWork {
public:
    UnitOfWork(std::unique_ptr<Connection> connection,
               std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>> bindings);

    const TableBinding& binding(std::string_view recordClass) const;
    Connection& connection() { return *connection_; }

    // A new, empty record of a class.
    RecordPtr create(std::string_view recordClass) const;

    // Every row of the class's table, in key order.
    std::vector<RecordPtr> list(std::string_view recordClass);
    // The first row (in key order) whose column equals the text exactly; nullptr when none does.
    RecordPtr findFirst(std::string_view recordClass, std::string_view column, std::string_view text);
    // The record a link of a row refers to, read when first asked for. A new record's link is only
    // what was set on it.
    RecordPtr follow(Record& record, std::string_view link);

    // Hands a new record over to the pending set; handing the same record over twice keeps one.
    void add(RecordPtr record);
    std::size_t pendingCount() const { return pending_.size(); }
    // Forgets every pending record without writing anything.
    void discardPending() noexcept { pending_.clear(); }

    // Writes every pending record, and every new record they link to, in one transaction: a record
    // before those that link to it, one table's records in the order they were handed over. Each
    // link column takes the key of the referred row. Where the server gives back the keys of a
    // multi-row INSERT, one table's rows go in one statement, so that a commit costs a few round
    // trips whatever the number of rows. On any failure the transaction is rolled back
    // and nothing is stored (CommitOutcomeUnknown when the connection broke during the commit itself,
    // see Connection::commit); the pending set is emptied either way.
    void commit();

private:
    RecordPtr rowRecord(const std::shared_ptr<const TableBinding>& binding, const TextRow& row) const;
    std::vector<RecordPtr> orderedForCommit() const;
    using Statements = std::map<std::string, std::unique_ptr<Statement>>;
    // A new record's values by column (nothing for a column it leaves to the database), its links
    // as the keys of the stored records they refer to.
    using ColumnValues = std::vector<std::optional<Value>>;
    struct NewRow {
        Record* record;
        ColumnValues values;
    };
    ColumnValues columnValues(const Record& record) const;
    // Writes new rows of one table that fill the same columns with one statement and gives each its
    // generated key.
    void insertRows(const std::vector<NewRow>& rows, Statements& statements);

    std::unique_ptr<Connection> connection_;
    std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>> bindings_;
    std::vector<RecordPtr> pending_;
};

// Forgets what an upload handed over when it ends before its commit, so that nothing of it can be
// written by a later commit of the same connection.
class PendingGuard {
public:
    explicit PendingGuard(UnitOfWork& session) : session_(session), exceptions_(std::uncaught_exceptions()) {}
    ~PendingGuard() {
        if (std::uncaught_exceptions() > exceptions_)
            session_.discardPending();
    }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;

private:
    UnitOfWork& session_;
    int exceptions_;
};

} // namespace sonavel
