#pragma once

#include "db/catalogue.h"
#include "db/value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

class Record;
using RecordPtr = std::shared_ptr<Record>;

// One record of a bound record class: a row read from the database, or a new record that the
// system fills and hands over for storing. Fields left unset are left out of the row written, so
// the database's default applies to them. A new record gets its key when it is stored.
class Record {
public:
    explicit Record(std::shared_ptr<const TableBinding> binding);
    // A row read from the database: one value per field of the binding, the key among them.
    Record(std::shared_ptr<const TableBinding> binding, std::vector<Value> row);

    const TableBinding& binding() const { return *binding_; }
    const std::string& recordClass() const { return binding_->recordClass; }

    // The generated key; nothing while the record is new.
    const std::optional<Value>& key() const { return key_; }
    bool isStored() const { return key_.has_value(); }
    void setKey(std::optional<Value> key) { key_ = std::move(key); }

    // Sets a field (a column; band fields as "f100_t"). Throws std::invalid_argument for a field the
    // class does not have or for the key, which only the database sets.
    void set(std::string_view field, Value value);
    // The value of a field; nothing when it was never set.
    const Value* find(std::string_view field) const;
    // The value of a field, null when unset.
    Value value(std::string_view field) const;
    // The plain text of a field, or the null marker for null and unset fields.
    std::string text(std::string_view field) const;

    // Points a link at a record, or empties it with nullptr. Throws std::invalid_argument for a link
    // the class does not have.
    void link(std::string_view name, RecordPtr target);
    // The record a link refers to; nullptr when empty or not yet read.
    RecordPtr linked(std::string_view name) const;

private:
    std::size_t fieldIndex(std::string_view field) const;
    std::size_t linkIndex(std::string_view name) const;

    std::shared_ptr<const TableBinding> binding_;
    std::optional<Value> key_;
    std::vector<std::optional<Value>> values_;
    std::vector<RecordPtr> links_;
};

// Shown for a null value or an empty link in every text form.
inline constexpr std::string_view nullMarker = "(brak)";

// A field's text, or the null marker.
std::string textOrNull(const Value& value);

// The long form of a client: seven lines, the name and the address on lines 3 and 6.
std::string clientLongForm(const Record& client);
// The short form of a client: name and address, each between a leading blank and a line feed.
std::string clientShortForm(const Record& client);
// The short form of a material with its producer's short form (the null marker without a producer).
std::string materialShortForm(const Record& material, const Record* producer);

} // namespace sonavel
