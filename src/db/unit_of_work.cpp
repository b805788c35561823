/*
 * Maps bound record classes to SQL over one connection: it reads rows into records, resolves links
 * when they are first asked for, and writes the pending new records in one transaction. Reads go
 * through selectColumns and rowRecord, which turn the server's text rows into records and convert
 * only the primary key to an integer. commit orders the pending records and the unstored records
 * they link to so that referred tables come first. Where the connection returns inserted keys, it
 * groups consecutive rows of one table that fill the same columns into multi-row INSERTs, then
 * sets each record's key. On failure it rolls back and clears every key it had set.
 */
#include "db/unit_of_work.h"

#include "db/database_error.h"

#include <algorithm>
#include <charconv>

namespace sonavel {
namespace {

// Columns come in field order, so column i of every row read with this matches binding.fields[i]
// in rowRecord.
std::string selectColumns(const TableBinding& binding) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < binding.fields.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(binding.fields[i].column);
    return sql + " FROM " + quoteIdentifier(binding.table);
}

// A key read as text: an integer key travels back as an integer, so that it compares equal to the
// generated keys of stored records.
Value keyValue(const std::string& text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc{} && end == text.data() + text.size())
        return number;
    return text;
}

// A value for an error message: quoted, and cut short (at a character boundary) when long.
std::string shownValue(const Value& value) {
    const auto text = valueText(value);
    if (!text)
        return "NULL";
    constexpr std::size_t limit = 80;
    if (text->size() <= limit)
        return "'" + *text + "'";
    std::size_t cut = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so that the cut falls on the lead byte
    // of a character and never splits it. Index 80 exists because the text is longer than the
    // limit.
    while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + text->substr(0, cut) + "…'";
}

// At most this many rows go in one INSERT, well within the server's packet and placeholder limits
// for the tables of the results database.
constexpr std::size_t rowsPerStatement = 500;

// Compares only which columns are filled, not their values, so rows with different values can
// share one INSERT shape; lists of different length never match.
bool sameColumns(const std::vector<std::optional<Value>>& a, const std::vector<std::optional<Value>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.has_value() == y.has_value(); });
}

// A new record that a new record of its batch may be: it must wait for that one's key.
bool refersToUnstored(const Record& record) {
    // True when any linked record has no key yet. commit flushes its batch before such a record so
    // that a target waiting in that batch gets its key first.
    return std::any_of(record.binding().links.begin(), record.binding().links.end(),
                       [&](const LinkBinding& link) {
                           const auto target = record.linked(link.name);
                           return target && !target->isStored();
                       });
}

// The refused row for the message: the one the server names ("… at row 3"), the only one, or the
// first of several with their number.
template <typename Rows>
std::string refusedRowText(const TableBinding& table, const Rows& rows, std::string_view error) {
    std::size_t index = 0;
    bool named = rows.size() == 1;
    // The row number is parsed only when there are several rows, and only an in-range 1-based
    // number is used. With 5 rows and "... at row 3", index 2 is shown as the named row; without a
    // usable number, the message reads "5 wierszy ... (pierwszy: ...)".
    if (const auto at = error.rfind("at row "); !named && at != std::string_view::npos) {
        std::size_t row = 0;
        // 7 is the length of "at row ", so begin points at the first digit.
        const char* begin = error.data() + at + 7;
        if (std::from_chars(begin, error.data() + error.size(), row).ec == std::errc{} && row >= 1 &&
            row <= rows.size()) {
            index = row - 1;
            named = true;
        }
    }
    std::string values;
    const auto& columns = rows[index].values;
    // Only the filled columns are shown. Index i of the values is index i of table.fields because
    // columnValues sizes them by the table's fields.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i])
            values += (values.empty() ? "" : ", ") + table.fields[i].column + "=" + shownValue(*columns[i]);
    if (named)
        return "wiersz tabeli " + table.table + " (" + values + ")";
    return std::to_string(rows.size()) + " wierszy tabeli " + table.table + " (pierwszy: " + values + ")";
}

} // namespace

UnitOfWork::UnitOfWork(std::unique_ptr<Connection> connection,
                       std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>> bindings)
    : connection_(std::move(connection)), bindings_(std::move(bindings)) {}

// The transparent comparator std::less<> lets the string_view be looked up without building a
// std::string; an unknown class throws std::invalid_argument.
const TableBinding& UnitOfWork::binding(std::string_view recordClass) const {
    const auto found = bindings_.find(recordClass);
    if (found == bindings_.end())
        throw std::invalid_argument("Nieznana klasa rekordów " + std::string(recordClass));
    return *found->second;
}

RecordPtr UnitOfWork::create(std::string_view recordClass) const {
    // Called only for its throw on an unknown class.
    binding(recordClass);
    return std::make_shared<Record>(bindings_.find(recordClass)->second);
}

// Cell i belongs to fields[i] because the rows come from selectColumns. NULL becomes an empty
// Value, only the primary key goes through keyValue, and every other cell stays text.
RecordPtr UnitOfWork::rowRecord(const std::shared_ptr<const TableBinding>& binding,
                                const TextRow& row) const {
    std::vector<Value> values;
    values.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (!row[i])
            values.emplace_back();
        else if (binding->fields[i].column == binding->primaryKey)
            values.push_back(keyValue(*row[i]));
        else
            values.emplace_back(*row[i]);
    }
    return std::make_shared<Record>(binding, std::move(values));
}

std::vector<RecordPtr> UnitOfWork::list(std::string_view recordClass) {
    binding(recordClass);
    const auto& bound = bindings_.find(recordClass)->second;
    const auto rows =
        connection_->select(selectColumns(*bound) + " ORDER BY " + quoteIdentifier(bound->primaryKey));
    std::vector<RecordPtr> records;
    records.reserve(rows.size());
    for (const auto& row : rows)
        records.push_back(rowRecord(bound, row));
    return records;
}

RecordPtr UnitOfWork::findFirst(std::string_view recordClass, std::string_view column,
                                std::string_view text) {
    binding(recordClass);
    const auto& bound = bindings_.find(recordClass)->second;
    // Only a bound column may be named, so an unknown column throws before any SQL is built.
    if (!bound->fieldOfColumn(column))
        throw std::invalid_argument("Tabela " + bound->table + " nie ma kolumny " + std::string(column));
    // BINARY: equality byte for byte, not under the column's case-insensitive collation.
    const auto rows =
        connection_->select(selectColumns(*bound) + " WHERE BINARY " + quoteIdentifier(std::string(column)) +
                                " = BINARY ? ORDER BY " + quoteIdentifier(bound->primaryKey) + " LIMIT 1",
                            {std::string(text)});
    // ORDER BY key with LIMIT 1 makes the lowest-keyed match the result.
    return rows.empty() ? nullptr : rowRecord(bound, rows.front());
}

RecordPtr UnitOfWork::follow(Record& record, std::string_view link) {
    // A link already set is returned as it is. For an unstored record nothing is read from the
    // database, so an unset link gives nullptr.
    if (auto target = record.linked(link); target || !record.isStored())
        return target;
    const LinkBinding& bound = *record.binding().linkNamed(link);
    const FieldBinding* column = record.binding().fieldOfColumn(bound.column);
    // The key comes from the record's value in the link's column; with no such column or a null
    // value, there is nothing to follow.
    const Value key = column ? record.value(column->field) : Value{};
    if (std::holds_alternative<std::monostate>(key))
        return nullptr;
    // A linear search for the class bound to the referred table; with several classes on one
    // table, the first in map order is used.
    const auto referred = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& entry) {
        return entry.second->table == bound.referredTable;
    });
    if (referred == bindings_.end())
        throw DatabaseError("Tabela " + bound.referredTable +
                            " nie jest przypisana do żadnej klasy rekordów");
    const auto rows = connection_->select(selectColumns(*referred->second) + " WHERE " +
                                              quoteIdentifier(bound.referredColumn) + " = ? LIMIT 1",
                                          {key});
    if (rows.empty())
        return nullptr;
    auto target = rowRecord(referred->second, rows.front());
    // The found record is linked to the row, so the next follow returns it without a query.
    record.link(link, target);
    return target;
}

void UnitOfWork::add(RecordPtr record) {
    if (record->isStored())
        throw std::invalid_argument("Rekord " + record->recordClass() + " jest już zapisany w bazie danych");
    // Duplicates are found by pointer, so handing the same record over twice keeps one entry.
    if (std::find(pending_.begin(), pending_.end(), record) == pending_.end())
        pending_.push_back(std::move(record));
}

std::vector<RecordPtr> UnitOfWork::orderedForCommit() const {
    // The pending records, then the new records they link to that were not handed over.
    std::vector<RecordPtr> records = pending_;
    // Works by index because push_back grows the vector during the loop; appended targets are
    // scanned in turn, which also takes in records reached through several links.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = *records[i];
        for (const auto& link : record.binding().links) {
            auto target = record.linked(link.name);
            if (target && !target->isStored() &&
                std::find(records.begin(), records.end(), target) == records.end())
                records.push_back(std::move(target));
        }
    }
    // Tables in order of first appearance, each after the tables it refers to.
    std::vector<const TableBinding*> tables;
    for (const auto& record : records)
        if (std::find(tables.begin(), tables.end(), &record->binding()) == tables.end())
            tables.push_back(&record->binding());
    std::vector<const TableBinding*> order;
    // Each pass picks the first table not yet ordered whose every link refers to itself, to a
    // table outside the set, or to a table already ordered. For example, with [results,
    // measurements] where results links to measurements, measurements goes first and results
    // second.
    while (order.size() < tables.size()) {
        const auto ready = std::find_if(tables.begin(), tables.end(), [&](const TableBinding* table) {
            if (std::find(order.begin(), order.end(), table) != order.end())
                return false;
            return std::all_of(table->links.begin(), table->links.end(), [&](const LinkBinding& link) {
                return link.referredTable == table->table ||
                       std::none_of(tables.begin(), tables.end(), [&](const TableBinding* other) {
                           return other->table == link.referredTable &&
                                  std::find(order.begin(), order.end(), other) == order.end();
                       });
            });
        });
        // Tables that refer to each other: keep their order; a link to a record not yet stored then
        // fails the commit with a message instead of writing a wrong key.
        order.push_back(
            ready != tables.end() ? *ready : *std::find_if(tables.begin(), tables.end(), [&](auto* t) {
                return std::find(order.begin(), order.end(), t) == order.end();
            }));
    }
    std::vector<RecordPtr> ordered;
    ordered.reserve(records.size());
    // Groups the records by table in the chosen order; within a table they keep their order in
    // records.
    for (const TableBinding* table : order)
        for (const auto& record : records)
            if (&record->binding() == table)
                ordered.push_back(record);
    return ordered;
}

UnitOfWork::ColumnValues UnitOfWork::columnValues(const Record& record) const {
    const TableBinding& table = record.binding();
    // The primary key and any field the record does not hold stay empty, so the INSERT leaves them
    // to the database.
    ColumnValues values(table.fields.size());
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        if (table.fields[i].column != table.primaryKey)
            if (const Value* value = record.find(table.fields[i].field))
                values[i] = *value;
    for (const auto& link : table.links) {
        const auto target = record.linked(link.name);
        if (!target)
            continue;
        if (!target->isStored())
            throw DatabaseError("rekord " + target->recordClass() + ", do którego odnosi się wiersz tabeli " +
                                table.table + ", nie został zapisany przed nim");
        const FieldBinding* column = table.fieldOfColumn(link.column);
        // The field pointer is converted to its index within table.fields, and that slot takes the
        // key of the stored target.
        values[static_cast<std::size_t>(column - table.fields.data())] = *target->key();
    }
    return values;
}

void UnitOfWork::insertRows(const std::vector<NewRow>& rows, Statements& statements) {
    const TableBinding& table = rows.front().record->binding();
    const ColumnValues& first = rows.front().values;
    std::string columns;
    std::string placeholders;
    // The column list comes from the first row; commit only batches rows for which sameColumns
    // holds, so every row fills exactly these columns.
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (!first[i])
            continue;
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(table.fields[i].column);
        placeholders += placeholders.empty() ? "?" : ", ?";
    }
    std::string sql = "INSERT INTO " + quoteIdentifier(table.table) + " (" + columns + ") VALUES ";
    std::vector<Value> parameters;
    // Parameters go row by row, column by column. For example, 2 rows filling 3 columns give "(?,
    // ?, ?), (?, ?, ?)" and 6 parameters.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        sql += (row ? ", (" : "(") + placeholders + ")";
        for (const auto& value : rows[row].values)
            if (value)
                parameters.push_back(*value);
    }
    const bool returning = connection_->returnsInsertedKeys();
    if (returning)
        sql += " RETURNING " + quoteIdentifier(table.primaryKey);
    // Prepared statements are cached by SQL text for this commit, so a batch of the same shape and
    // size reuses its statement.
    auto& statement = statements[sql];
    try {
        if (!statement)
            statement = connection_->prepare(sql);
        std::vector<Value> keys;
        if (returning) {
            for (const TextRow& key : statement->select(parameters))
                keys.push_back(key.empty() || !key.front() ? Value{} : keyValue(*key.front()));
        } else {
            // Without RETURNING, the value returned by execute is taken as the one key. commit
            // then sends each row alone, which keeps this to one key per row.
            keys.push_back(static_cast<std::int64_t>(statement->execute(parameters)));
        }
        if (keys.size() != rows.size())
            throw DatabaseError("baza danych zwróciła " + std::to_string(keys.size()) + " kluczy dla " +
                                std::to_string(rows.size()) + " wierszy");
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // A key of 0 or NULL means the server generated none for the row.
            if (keys[row] == Value{std::int64_t{0}} || std::holds_alternative<std::monostate>(keys[row]))
                throw DatabaseError("tabela nie nadaje kluczy nowym wierszom (klucz główny " +
                                    table.primaryKey + " bez AUTO_INCREMENT)");
            rows[row].record->setKey(keys[row]);
        }
    } catch (const DatabaseError& error) {
        throw DatabaseError("baza danych odrzuciła " + refusedRowText(table, rows, error.what()) + ": " +
                            error.what());
    }
}

void UnitOfWork::commit() {
    const auto ordered = orderedForCommit();
    // The pending set is emptied before writing, so it is empty afterwards whether the commit
    // succeeds or fails.
    pending_.clear();
    if (ordered.empty())
        return;
    // The records given keys so far, so that a failure can clear their keys again.
    std::vector<Record*> keyed;
    try {
        connection_->begin();
        Statements statements;
        std::vector<NewRow> batch;
        const auto flush = [&] {
            if (batch.empty())
                return;
            insertRows(batch, statements);
            for (const NewRow& row : batch)
                keyed.push_back(row.record);
            batch.clear();
        };
        // A batch is flushed when the table changes, when a record refers to an unstored record,
        // or at 500 rows. For example, 1200 rows of one table with the same columns go as 500, 500
        // and 200.
        for (const auto& record : ordered) {
            // A row that refers to one of the batch needs that row's key first.
            if (!batch.empty() && (&batch.front().record->binding() != &record->binding() ||
                                   refersToUnstored(*record) || batch.size() == rowsPerStatement))
                flush();
            ColumnValues values = columnValues(*record);
            // A row that fills other columns cannot share the batch's column list.
            if (!batch.empty() && !sameColumns(batch.front().values, values))
                flush();
            batch.push_back({record.get(), std::move(values)});
            // Without returned keys, each row is inserted alone.
            if (!connection_->returnsInsertedKeys())
                flush();
        }
        flush();
        // The prepared statements are released before the transaction is committed.
        statements.clear();
        connection_->commit();
    } catch (...) {
        connection_->rollback();
        // Records keyed inside the rolled-back transaction are made unstored again.
        for (Record* record : keyed)
            record->setKey(std::nullopt);
        // The rethrow sorts the failure: CommitOutcomeUnknown is tried before DatabaseError, and
        // each keeps its own type with its own prefix. Any other exception leaves this block
        // unchanged.
        try {
            throw;
        } catch (const CommitOutcomeUnknown& error) {
            throw CommitOutcomeUnknown(std::string("Nie wiadomo, czy zapisano dane w bazie danych: ") +
                                       error.what());
        } catch (const DatabaseError& error) {
            throw DatabaseError(std::string("Nic nie zapisano w bazie danych: ") + error.what());
        }
    }
}

} // namespace sonavel
