#include "helpers/dbConnector.h"

#include "helpers/database/database_similarity.h"
#include "helpers/settings.h"
#include "platform/dialogs.h"
#include "platform/log.h"

namespace sonavel {
namespace {

std::unique_ptr<dbConnector>& processConnector() {
    static std::unique_ptr<dbConnector> connector;
    return connector;
}

} // namespace

dbConnector::dbConnector(std::unique_ptr<UnitOfWork> session) : session_(std::move(session)) {}

dbConnector& dbConnector::instance() {
    auto& connector = processConnector();
    if (!connector)
        connector.reset(new dbConnector(connect_to_db()));
    return *connector;
}

std::unique_ptr<UnitOfWork> dbConnector::connect_to_db() {
    auto connection = std::make_unique<Connection>(databaseSettings());
    auto bindings = bindRecordClasses(*connection);
    return std::make_unique<UnitOfWork>(std::move(connection), std::move(bindings));
}

std::string withoutLastCharacter(std::string_view text) {
    if (text.empty())
        return {};
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

RecordPtr newZleceniodawcy(const UnitOfWork& session, std::string_view nazwa, std::string_view adres) {
    auto client = session.create(records::Zleceniodawcy);
    client->set("nazwa", withoutLastCharacter(nazwa));
    client->set("adres", withoutLastCharacter(adres));
    return client;
}

std::string similarityQuestion(const Record& existing) {
    return "W bazie danych istnieje rekord: \n \n " + clientLongForm(existing) +
           " \n \n Czy na pewno chcesz dodać nowy wpis?";
}

bool dbConnector::check_similarity(const std::vector<RecordPtr>& results, const Record& new_entry,
                                   std::string_view parameter) {
    const auto newText = valueText(new_entry.value(parameter));
    if (!newText)
        return true;
    const SimilarityMatcher matcher(codePoints(*newText));
    const Record* mostSimilar = nullptr;
    double highest = 0.8;
    std::u32string text;
    for (const auto& row : results) {
        const Value* existing = row->find(parameter);
        if (!existing || std::holds_alternative<std::monostate>(*existing))
            continue;
        if (const auto* plain = std::get_if<std::string>(existing))
            decodeCodePoints(*plain, text);
        else
            decodeCodePoints(*valueText(*existing), text);
        // Strictly greater: a ratio of exactly 0.8 is not similar, and an equal later one does
        // not displace the earlier row. Rows that cannot beat it are not matched at all.
        if (!matcher.mayExceed(text, highest))
            continue;
        if (const double ratio = matcher.ratio(text); ratio > highest) {
            highest = ratio;
            mostSimilar = row.get();
        }
    }
    if (!mostSimilar)
        return true;
    return dialogs().askYesNo("Istnieje", similarityQuestion(*mostSimilar));
}

void dbConnector::insert_producer(const std::string& nazwa, const std::string& adres) {
    auto client = newZleceniodawcy(*session_, nazwa, adres);
    if (!check_similarity(session_->list(records::Zleceniodawcy), *client, "nazwa"))
        return;
    session_->add(client);
    plainLine("Dodano wpis do bazy danych:");
    plainLine(clientLongForm(*client));
    session_->commit();
}

std::string dbConnector::entryText(Record& record) {
    if (record.recordClass() == records::Materialy) {
        const auto producer = session_->follow(record, "zleceniodawcy");
        return materialShortForm(record, producer.get());
    }
    if (record.recordClass() == records::Zleceniodawcy)
        return clientShortForm(record);
    std::string text;
    for (const auto& field : record.binding().fields)
        text += (text.empty() ? "" : " ") + record.text(field.field);
    return text;
}

std::pair<RecordPtr, bool> dbConnector::compare_entries_with_db(std::string_view class_type,
                                                                const RecordPtr& entry) {
    const auto rows = session_->list(class_type);
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows)
        texts.push_back(entryText(*row));
    const EntryChoice choice = dialogs().chooseEntry(texts, entryText(*entry));
    switch (choice.kind) {
    case EntryChoice::Kind::Existing:
        if (choice.index >= rows.size())
            throw std::logic_error("entry choice outside the listed rows");
        return {rows[choice.index], false};
    case EntryChoice::Kind::New:
        return {entry, true};
    case EntryChoice::Kind::None:
        break;
    }
    return {nullptr, false};
}

} // namespace sonavel
