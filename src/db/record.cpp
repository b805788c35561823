#include "db/record.h"

#include <algorithm>
#include <stdexcept>

namespace sonavel {

Record::Record(std::shared_ptr<const TableBinding> binding)
    : binding_(std::move(binding)), values_(binding_->fields.size()), links_(binding_->links.size()) {}

Record::Record(std::shared_ptr<const TableBinding> binding, std::vector<Value> row)
    : Record(std::move(binding)) {
    if (row.size() != values_.size())
        throw std::invalid_argument("Wiersz tabeli " + binding_->table +
                                    " ma inną liczbę kolumn niż jej opis");
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (binding_->fields[i].column == binding_->primaryKey)
            key_ = row[i];
        values_[i] = std::move(row[i]);
    }
}

std::size_t Record::fieldIndex(std::string_view field) const {
    const auto& fields = binding_->fields;
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.field == field; });
    if (found == fields.end())
        throw std::invalid_argument("Rekord " + recordClass() + " nie ma pola " + std::string(field));
    return static_cast<std::size_t>(found - fields.begin());
}

std::size_t Record::linkIndex(std::string_view name) const {
    const auto& links = binding_->links;
    const auto found =
        std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.name == name; });
    if (found == links.end())
        throw std::invalid_argument("Rekord " + recordClass() + " nie ma powiązania " + std::string(name));
    return static_cast<std::size_t>(found - links.begin());
}

void Record::set(std::string_view field, Value value) {
    const std::size_t index = fieldIndex(field);
    if (binding_->fields[index].column == binding_->primaryKey)
        throw std::invalid_argument("Klucz rekordu " + recordClass() + " nadaje baza danych");
    values_[index] = std::move(value);
}

const Value* Record::find(std::string_view field) const {
    const auto& slot = values_[fieldIndex(field)];
    return slot ? &*slot : nullptr;
}

Value Record::value(std::string_view field) const {
    const Value* found = find(field);
    return found ? *found : Value{};
}

std::string Record::text(std::string_view field) const {
    return textOrNull(value(field));
}

void Record::link(std::string_view name, RecordPtr target) {
    links_[linkIndex(name)] = std::move(target);
}

RecordPtr Record::linked(std::string_view name) const {
    return links_[linkIndex(name)];
}

std::string textOrNull(const Value& value) {
    return valueText(value).value_or(std::string(nullMarker));
}

std::string clientLongForm(const Record& client) {
    return "*********** Zleceniodawca/Producent ************* \n"
           " Nazwa: \n"
           " " +
           client.text("nazwa") +
           " \n"
           " \n"
           " Adres: \n"
           " " +
           client.text("adres") +
           " \n"
           " ************************************************";
}

std::string clientShortForm(const Record& client) {
    return client.text("nazwa") + " \n " + client.text("adres") + " \n";
}

std::string materialShortForm(const Record& material, const Record* producer) {
    return material.text("nazwa") + " " + material.text("dlugosc") + " x " + material.text("szerokosc") +
           " x " + material.text("wysokosc") +
           " \n Producent: " + (producer ? clientShortForm(*producer) : std::string(nullMarker));
}

} // namespace sonavel
