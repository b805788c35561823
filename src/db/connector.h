#pragma once

#include "db/record.h"
#include "db/unit_of_work.h"

#include <functional>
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

    // The steps of insert_producer apart, for a window that reads and writes off its GUI thread but
    // asks its question on it: the new client with every stored one, then check_similarity on the
    // column `nazwa`, then storing.
    struct ClientInsertion {
        RecordPtr client;
        std::vector<RecordPtr> stored;
    };
    ClientInsertion read_for_insert_producer(const std::string& nazwa, const std::string& adres);
    void store_producer(const ClientInsertion& insertion);

    // True when the new record may be stored: no listed row's `parameter` is more than 0.8 similar
    // to the new record's, or the operator answered yes to the question about the most similar one.
    // The question's default button is "Nie", so a hurried Enter never stores a duplicate.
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

// Runs a stage's database work on the process's connector, connecting first when the process has no
// connector yet, with its errors shown as showingDatabaseErrors does.
void runDatabaseStep(const std::function<void(dbConnector&)>& work);

// Runs the work; an error that ends it is also shown in a message box when the stage runs with
// windows (the console alone is easily missed), then passed on. A quiet end shows nothing.
void showingDatabaseErrors(const std::function<void()>& work);

// A new client record from the texts of the client window, each without its last character.
RecordPtr newZleceniodawcy(const UnitOfWork& session, std::string_view nazwa, std::string_view adres);

// The text without its last character (a whole code point); an empty text stays empty.
std::string withoutLastCharacter(std::string_view text);

// The question asked about a stored record that resembles the new one.
std::string similarityQuestion(const Record& existing);

} // namespace sonavel
