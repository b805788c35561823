/*
 * Keeps one process-wide dbConnector that owns a UnitOfWork over the results database; it is
 * created on first use by connecting and binding the record classes. Adding a client takes three
 * steps in order. read_for_insert_producer builds the new Zleceniodawcy record and lists the
 * stored ones. check_similarity compares names and may ask the user to confirm. store_producer
 * adds, prints and commits. runDatabaseStep runs work against that connector and shows any
 * database error in a dialog before rethrowing it.
 */
#include "db/connector.h"

#include "db/database_error.h"
#include "db/database_settings.h"
#include "db/entry_choice.h"
#include "db/similarity.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/stage_end.h"

namespace sonavel {
namespace {

std::unique_ptr<dbConnector>& processConnector() {
    // Lives until program exit. It stays empty when connecting or binding throws, so the next
    // instance() call tries again.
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

// Drops the last UTF-8 character by stepping back over continuation bytes (10xxxxxx). "aé" (61 C3
// A9) becomes "a", "x" becomes "", and an empty text stays empty.
std::string withoutLastCharacter(std::string_view text) {
    if (text.empty())
        return {};
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

RecordPtr newZleceniodawcy(const UnitOfWork& session, std::string_view nazwa, std::string_view adres) {
    // The record is only created, not added to the session; name and address each lose their last
    // character here.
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
    // A new record with no text in the compared field needs no confirmation.
    if (!newText)
        return true;
    const SimilarityMatcher matcher(codePoints(*newText));
    const Record* mostSimilar = nullptr;
    // Only ratios above 0.8 count as similar, and each better row raises this bar.
    double highest = 0.8;
    // Filled in place by decodeCodePoints for each row in turn.
    std::u32string text;
    for (const auto& row : results) {
        const Value* existing = row->find(parameter);
        // Rows that lack the field or hold null in it are skipped.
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
    // Asks with No as the default; the answer decides whether insert_producer stores the record.
    return dialogs().askYesNoDefaultNo("Istnieje", similarityQuestion(*mostSimilar));
}

dbConnector::ClientInsertion dbConnector::read_for_insert_producer(const std::string& nazwa,
                                                                   const std::string& adres) {
    // Every stored client is read as the set to compare against.
    return {newZleceniodawcy(*session_, nazwa, adres), session_->list(records::Zleceniodawcy)};
}

void dbConnector::store_producer(const ClientInsertion& insertion) {
    session_->add(insertion.client);
    plainLine("Dodano wpis do bazy danych:");
    plainLine(clientLongForm(*insertion.client));
    // The record is printed before commit, so a commit that throws still leaves the printed lines
    // behind.
    session_->commit();
}

void dbConnector::insert_producer(const std::string& nazwa, const std::string& adres) {
    const ClientInsertion insertion = read_for_insert_producer(nazwa, adres);
    // Compares by name; a declined confirmation returns without adding anything to the session.
    if (!check_similarity(insertion.stored, *insertion.client, "nazwa"))
        return;
    store_producer(insertion);
}

std::string dbConnector::entryText(Record& record) {
    return sonavel::entryText(*session_, record);
}

std::pair<RecordPtr, bool> dbConnector::compare_entries_with_db(std::string_view class_type,
                                                                const RecordPtr& entry) {
    return compareEntriesWithDb(*session_, class_type, entry);
}

void runDatabaseStep(const std::function<void(dbConnector&)>& work) {
    showingDatabaseErrors([&] { work(dbConnector::instance()); });
}

void showingDatabaseErrors(const std::function<void()>& work) {
    try {
        work();
    } catch (const StageEnded&) {
        throw;
    } catch (const CommitOutcomeUnknown& error) {
        dialogs().showError("Baza danych", error.what());
        throw;
    } catch (const std::exception& error) {
        dialogs().showError("Baza danych",
                            std::string("Nie zapisano pomiaru w bazie danych.\n\n") + error.what());
        // Every handled error is rethrown after its dialog, so the caller still stops.
        throw;
    }
}

} // namespace sonavel
