#pragma once

#include "helpers/database/database_record.h"
#include "helpers/database/database_unit_of_work.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavel {

// The one database connector of a process: its connection, the bound record classes and the
// pending set. The first call of instance() connects; later calls return the same connector. A
// failed connection keeps nothing, so the next call connects anew.
class dbConnector {
public:
    static dbConnector& instance();

    dbConnector(const dbConnector&) = delete;
    dbConnector& operator=(const dbConnector&) = delete;

    // Connects through DATABASE_URL and binds the record classes; throws DatabaseError.
    static std::unique_ptr<UnitOfWork> connect_to_db();

    UnitOfWork& session() { return *session_; }

    // Stores a client made from the two texts of the client window (each loses its last character),
    // after asking the operator when a stored client has a similar name. Prints the stored client
    // before the commit. Throws DatabaseError when the database refuses; nothing is stored then.
    void insert_producer(const std::string& nazwa, const std::string& adres);

    // True when the new record may be stored: no listed row's `parameter` is more than 0.8 similar
    // to the new record's, or the operator answered yes to the question about the most similar one.
    static bool check_similarity(const std::vector<RecordPtr>& results, const Record& new_entry,
                                 std::string_view parameter);

    // Lets the operator choose between the listed rows of the class and the new record: the chosen
    // record (nullptr when the dialog was closed without a choice) and whether it is the new one.
    std::pair<RecordPtr, bool> compare_entries_with_db(std::string_view class_type, const RecordPtr& entry);

    // The text of a record in lists: the short form of a material or client, the fields otherwise.
    std::string entryText(Record& record);

private:
    explicit dbConnector(std::unique_ptr<UnitOfWork> session);

    std::unique_ptr<UnitOfWork> session_;
};

// A new client record from the texts of the client window, each without its last character.
RecordPtr newZleceniodawcy(const UnitOfWork& session, std::string_view nazwa, std::string_view adres);

// The text without its last character (a whole code point); an empty text stays empty.
std::string withoutLastCharacter(std::string_view text);

// The question asked about a stored record that resembles the new one.
std::string similarityQuestion(const Record& existing);

} // namespace sonavel
