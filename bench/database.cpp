// Speed of the results database's heavy paths:
//  1. the duplicate check of one new client name against 10,000 stored names of 20-80 characters
//     and 100 of 300-600 characters (aim: under 50 ms);
//  2. one commit of a measurement with 50 new materials and 50 result rows on the local server
//     (aim: under 150 ms, and at most 10 statements: one INSERT per table where the server returns
//     the keys of a multi-row INSERT), beside the same commit row by row;
//  3. one chamber upload with four result rows (seats, alpha and A reports; aim: under 50 ms) and
//     one tube upload of 20 samples (aim: under 150 ms), each one commit, the entry choice answered
//     with the new material.
// Parts 2 and 3 need DATABASE_URL of a private server on this machine (scripts/local-db start;
// export DATABASE_URL=$(scripts/local-db url)); the rows they write are deleted afterwards.
#include "chamber/mapping_tables.h"
#include "chamber/upload.h"
#include "db/band_columns.h"
#include "db/connection.h"
#include "db/connector.h"
#include "db/database_error.h"
#include "db/entry_choice.h"
#include "db/similarity.h"
#include "platform/dialogs.h"
#include "tube/mapping_tables.h"
#include "tube/upload.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

using namespace sonavel;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Answers no to the duplicate question, so that a similar name is counted and nothing waits, and
// takes the new material in the entry choice.
class AnsweringNo : public Dialogs {
public:
    std::string openFile(const FileRequest&) override { return {}; }
    std::vector<std::string> openFiles(const FileRequest&) override { return {}; }
    std::string chooseFolder(const std::string&) override { return {}; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<int> askInteger(const std::string&, const std::string&, int, int) override { return {}; }
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts&) override { return {}; }
    // Each entry choice is answered with Kind::New, so every upload stores the sample as a new
    // material. The 0 is the second field of the choice as constructed.
    EntryChoice chooseEntry(const std::vector<std::string>&, const std::string&) override {
        return {EntryChoice::Kind::New, 0};
    }
};

// Draws each of the `length` characters uniformly from the 32 entries, and the space comes up
// twice as often as any other entry. The Polish letters are two bytes in UTF-8, so the result has
// `length` characters but may have more bytes.
std::string randomName(std::mt19937& random, std::size_t length) {
    static const std::vector<std::string> letters{"a", "b", "c", "d", "e", "f", "g", "k", "l", "m", "n",
                                                  "o", "p", "r", "s", "t", "u", "w", "y", "z", " ", " ",
                                                  "ą", "ę", "ł", "ó", "ś", "ż", "A", "P", "Z", "."};
    // The bounds are inclusive: the indices run from 0 to 31, covering every entry of the table.
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        name += letters[letter(random)];
    return name;
}

// Names built from the words of company names: they share most of their characters, so few rows
// are ruled out before the full matching runs.
std::string companyName(std::mt19937& random, std::size_t minLength, std::size_t maxLength) {
    static const std::vector<std::string> words{
        "Zakład",   "Przedsiębiorstwo", "Akustyka", "Akustyki", "Produkcyjne", "Handlowe",
        "Usługowe", "Sp. z o.o.",       "S.A.",     "Poznań",   "Kraków",      "Łódź",
        "Gdańsk",   "Pianki",           "Płyty",    "Ekrany",   "Izolacje",    "Dźwięk",
        "Budowa",   "Wnętrza",          "Systemy",  "Polska",   "Technika",    "i",
    };
    std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
    std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
    // This is the target length in code points, drawn uniformly from [minLength, maxLength]. The
    // equal bounds used for the new entry give a fixed length.
    const std::size_t wanted = length(random);
    std::string name;
    // Appends whole words, joined by single spaces, until the text has at least `wanted` code
    // points. The overshoot of the last word is cut below.
    while (codePoints(name).size() < wanted)
        name += (name.empty() ? "" : " ") + words[word(random)];
    std::string cut;
    // Each step copies one whole UTF-8 sequence: the lead byte and the continuation bytes after it
    // (those with the bits 10xxxxxx, tested with the 0xC0 mask). A letter is never split this way.
    // Example: wanted 3 from "Łódź" takes Ł (2 bytes), ó (2 bytes) and d, which gives "Łód" in 5
    // bytes.
    for (std::size_t i = 0, taken = 0; i < name.size() && taken < wanted; ++taken) {
        std::size_t next = i + 1;
        while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80)
            ++next;
        cut += name.substr(i, next - i);
        i = next;
    }
    return cut;
}

std::shared_ptr<const TableBinding> clientBinding() {
    // Every record in the duplicate bench shares this one binding. Its three columns are all text,
    // and id is named as the key.
    TableBinding binding{"Zleceniodawcy", "zleceniodawcy", "id", {}, {}};
    for (const char* column : {"id", "nazwa", "adres"})
        binding.fields.push_back({column, column, "text"});
    return std::make_shared<const TableBinding>(binding);
}

void benchDuplicateCheck(const char* kind,
                         const std::function<std::string(std::mt19937&, std::size_t, std::size_t)>& name) {
    // The seed is fixed, so for a given generator every run of the bench builds the same stored
    // names and the same new names. That keeps the times comparable between runs.
    std::mt19937 random(7);
    const auto binding = clientBinding();
    std::vector<RecordPtr> stored;
    for (int i = 0; i < 10000; ++i) {
        stored.push_back(std::make_shared<Record>(binding));
        stored.back()->set("nazwa", name(random, 20, 80));
    }
    for (int i = 0; i < 100; ++i) {
        stored.push_back(std::make_shared<Record>(binding));
        stored.back()->set("nazwa", name(random, 300, 600));
    }
    // The new names of 40 and 80 characters fall inside the 20–80 range of most stored rows. The
    // 450-character name falls in the 300–600 range of the 100 long ones.
    for (const std::size_t length : {40, 80, 450}) {
        Record entry(binding);
        entry.set("nazwa", name(random, length, length));
        std::vector<double> times;
        int questions = 0;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            // The check compares the entry's name with all 10,100 stored rows. A run counts as
            // asked when it returns false, which with AnsweringNo means a similar name was found
            // and the question answered no.
            const bool mayStore = dbConnector::check_similarity(stored, entry, "nazwa");
            times.push_back(millisecondsSince(start));
            questions += mayStore ? 0 : 1;
        }
        // The worst case, in which no row is ruled out early: the full matching of every row.
        const SimilarityMatcher matcher(codePoints(std::get<std::string>(*entry.find("nazwa"))));
        // The clock starts after the matcher is built, so only the matching of the rows is timed.
        // The mean ratio shows how alike the generated names are.
        const auto start = Clock::now();
        double sum = 0;
        for (const auto& row : stored)
            sum += matcher.ratio(codePoints(std::get<std::string>(*row->find("nazwa"))));
        const double fullMatching = millisecondsSince(start);
        // After sorting, front() is the best run and index size/2 is the median: with 5 runs that
        // is index 2.
        std::sort(times.begin(), times.end());
        std::printf("  full matching of every row: %.1f ms (mean ratio %.3f)\n", fullMatching,
                    sum / static_cast<double>(stored.size()));
        std::printf(
            "duplicate check (%s), new name of %3zu characters, 10100 stored: best %.1f ms, median %.1f "
            "ms, %d of 5 runs asked\n",
            kind, length, times.front(), times[times.size() / 2], questions);
    }
}

// The statements this session has sent: the server's Questions counter, this query included.
long long questionsSent(Connection& connection) {
    // The first row's second column holds the counter as text. If it does not parse, from_chars
    // leaves count at 0. If no row comes back, at() throws.
    const auto rows = connection.select("SHOW SESSION STATUS LIKE 'Questions'");
    long long count = 0;
    const std::string& text = *rows.at(0).at(1);
    std::from_chars(text.data(), text.data() + text.size(), count);
    return count;
}

// Seven commits of a measurement with 50 new materials and 50 result rows; prints the times and the
// statements each commit sent (BEGIN and COMMIT included).
void benchCommit(const char* how, bool rowByRow) {
    auto work = dbConnector::connect_to_db();
    // Switches the connection to row-by-row inserts, which gives the comparison figure beside the
    // multi-row INSERT.
    if (rowByRow)
        work->connection().insertRowByRow();
    std::vector<double> times;
    std::vector<std::string> measurementKeys;
    long long statements = 0;
    // Each run builds a new measurement with its 50 materials and results. Every run therefore
    // inserts fresh rows, and its key is kept for the cleanup.
    for (int run = 0; run < 7; ++run) {
        auto measurement = work->create(records::Pomiary);
        measurement->set("temperatura_z_probka", "21");
        measurement->set("wilgotnosc_z_probka", "45");
        measurement->set("data_pomiaru", ColumnDateTime{2024, 12, 14});
        work->add(measurement);
        for (int sample = 0; sample < 50; ++sample) {
            auto material = work->create(records::Materialy);
            material->set("nazwa", "Próbka " + std::to_string(sample));
            material->set("opis_materialu", "Pianka poliuretanowa, bench");
            material->set("wysokosc", "25");
            material->set("dlugosc", Value{});
            material->set("szerokosc", Value{});
            auto result = work->create(records::WynikiImpedancyjnaAlpha);
            result->link("pomiary", measurement);
            result->link("materialy", material);
            for (std::size_t band = 0; band < acoustics::bandCount; ++band)
                result->set(thirdOctaveField(band), "0.55");
            work->add(result);
            work->add(material);
        }
        // Counts the statements sent by the commit alone. before already includes its own SHOW
        // query, and the reading after the commit includes its own as well. So (N + commit + 1) −
        // N − 1 = commit. Only the last run's count is printed.
        const long long before = questionsSent(work->connection());
        const auto start = Clock::now();
        work->commit();
        times.push_back(millisecondsSince(start));
        statements = questionsSent(work->connection()) - before - 1;
        // The measurement's key is read after the commit and kept for the cleanup.
        measurementKeys.push_back(*valueText(*measurement->key()));
    }
    std::sort(times.begin(), times.end());
    std::printf("commit of 1 measurement + 50 materials + 50 result rows, %s: %lld statements, best %.1f ms, "
                "median %.1f ms\n",
                how, statements, times.front(), times[times.size() / 2]);
    auto& connection = work->connection();
    for (const auto& key : measurementKeys) {
        // The material ids are read before the result rows are deleted, because only those rows
        // link a measurement to its materials. The deletes then run in the order results,
        // materials, measurement.
        const auto materials =
            connection.select("SELECT material_id FROM wyniki_impedancyjna_alpha WHERE pomiar_id = ?", {key});
        connection.prepare("DELETE FROM wyniki_impedancyjna_alpha WHERE pomiar_id = ?")->execute({key});
        for (const auto& row : materials)
            connection.prepare("DELETE FROM materialy WHERE id = ?")->execute({*row[0]});
        connection.prepare("DELETE FROM pomiary WHERE id = ?")->execute({key});
    }
}

bool privateServer() {
    const DatabaseSettings settings = databaseSettings();
    if (settings.host == "127.0.0.1" || settings.host == "localhost")
        return true;
    std::printf("commit and uploads: skipped, DATABASE_URL is not a private server on this machine\n");
    return false;
}

// Fills both the third-octave and the octave arrays with the one value, so every band of the
// report has data.
BandTable benchTable(BandQuantity quantity, double value) {
    BandTable table{quantity};
    table.band.fill(value);
    table.octave.fill(value);
    return table;
}

// Runs the upload seven times and prints the best and the median time; the console line of each
// upload goes to standard output as well.
void timeUploads(const char* what, const std::function<void()>& upload) {
    // All seven uploads run on the same work unit and leave their rows. benchUploads removes them
    // afterwards by id.
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        upload();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: best %.1f ms, median %.1f ms\n", what, times.front(), times[times.size() / 2]);
}

void benchUploads() {
    if (!privateServer())
        return;
    auto work = dbConnector::connect_to_db();
    auto& connection = work->connection();
    // The highest ids before the uploads are recorded here. Every row above them is deleted at the
    // end. COALESCE gives 0 on an empty table, so the cleanup then removes every row.
    const auto firstMeasurement = connection.select("SELECT COALESCE(MAX(id), 0) FROM pomiary").front()[0];
    const auto firstMaterial = connection.select("SELECT COALESCE(MAX(id), 0) FROM materialy").front()[0];
    connection.prepare("INSERT INTO zleceniodawcy (nazwa, adres) VALUES ('Bench', 'Bench')")->execute({});
    // The highest id after the insert is taken as the bench client's key. It fills the client and
    // producer fields of both uploads.
    const std::string client = *connection.select("SELECT MAX(id) FROM zleceniodawcy").front()[0];
    // The material count before the uploads goes into the label as the length of the list the
    // entry choice offers.
    const auto listed = *connection.select("SELECT COUNT(*) FROM materialy").front()[0];

    auto chamber = defaultReverberationChamberMappings();
    // The values are written in the forms the definitions take: a decimal comma in "10,8" and
    // "0,85", and a two-digit-year date. at() throws if a key is not in the default mappings.
    for (const auto& [key, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"nazwaUstroju", "Fotel"},
                                                                    {"dataPomiaru", "05.03.24"},
                                                                    {"polePowierzchniProbki", "10,8"},
                                                                    {"temperaturaPowietrzaProbka", "21.5"},
                                                                    {"temperaturaPowietrzaPusta", "21.1"},
                                                                    {"wilgotnoscWzglednaProbka", "45"},
                                                                    {"wilgotnoscWzglednaPusta", "46"},
                                                                    {"liczbaElementow", "12"},
                                                                    {"alphaW", "0,85"},
                                                                    {"alphaWParams", "(MH)"},
                                                                    {"klasaPochlaniania", "B"}})
        chamber.definitionsConfig.at(key).value = value;
    for (const char* key : {"zleceniodawca_id", "producent_id"})
        chamber.dbConfig.at(key).value = client;
    for (const char* key : {"typ_materialu_id", "typ_raportu_id"})
        chamber.dbConfig.at(key).value = "1";
    // Marking these three flags with "x" turns on the reports whose four tables are filled just
    // below.
    for (const char* flag : {"raportAlphaPL", "raportAPL", "fotele"})
        chamber.reportConfig.at(flag).value = "x";
    ReverbResults results;
    results.alpha = benchTable(BandQuantity::AbsorptionCoefficient, 0.55);
    results.alpha_ludzie = benchTable(BandQuantity::AbsorptionCoefficient, 0.65);
    results.a = benchTable(BandQuantity::AbsorptionArea, 12.5);
    results.a_ludzie = benchTable(BandQuantity::AbsorptionArea, 14.5);
    // The temporary string lives until the end of the full expression, which includes the
    // timeUploads call. So the c_str() pointer stays valid while the label is printed.
    timeUploads(("chamber upload, 1 measurement + 1 material + 4 result rows, " + listed +
                 " materials listed in the entry choice")
                    .c_str(),
                [&] {
                    upload_reverberation_results(*work, chamber.definitionsConfig, chamber.dbConfig,
                                                 chamber.reportConfig, results);
                });

    auto tube = defaultImpedanceTubeMappings();
    tube.definitionsConfig.at("dataPomiaru").value = "05.03.24";
    for (const char* key : {"zleceniodawca_id", "producent_id"})
        tube.dbConfig.at(key).value = client;
    for (const char* key : {"typ_materialu_id", "typ_raportu_id"})
        tube.dbConfig.at(key).value = "1";
    tube.reportCardConfig.at("temperatura").value = "22";
    tube.reportCardConfig.at("wilgotnosc").value = "45";
    std::vector<measurement> samples(20);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].name = samples[i].basename = "Próbka " + std::to_string(i);
        samples[i].thickness = "25";
        for (int k = 0; k < 22; ++k) {
            samples[i].frequency.push_back(
                std::to_string(static_cast<int>(std::lround(100 * std::exp2(k / 3.0)))));
            samples[i].absorption.push_back("0.55");
        }
    }
    timeUploads("tube upload, 1 measurement + 20 materials + 20 result rows", [&] {
        upload_impedance_tube_results(*work, tube.definitionsConfig, tube.dbConfig, tube.reportCardConfig,
                                      samples);
    });

    // Result rows go first because they hold pomiar_id. Measurements and materials follow, and the
    // bench client is removed last.
    for (const char* table : {"wyniki_poglosowa_alpha", "wyniki_poglosowa_a", "wyniki_impedancyjna_alpha"})
        connection.prepare(std::string("DELETE FROM ") + table + " WHERE pomiar_id > ?")
            ->execute({*firstMeasurement});
    connection.prepare("DELETE FROM pomiary WHERE id > ?")->execute({*firstMeasurement});
    connection.prepare("DELETE FROM materialy WHERE id > ?")->execute({*firstMaterial});
    connection.prepare("DELETE FROM zleceniodawcy WHERE id = ?")->execute({client});
}

} // namespace

int main() {
    // The dialogs are installed before any bench runs, so every question raised during them goes
    // to AnsweringNo.
    installDialogs(std::make_unique<AnsweringNo>());
    // Adapts randomName to the generator signature by first drawing a length in [min, max].
    benchDuplicateCheck("random letters", [](std::mt19937& random, std::size_t min, std::size_t max) {
        return randomName(random, std::uniform_int_distribution<std::size_t>(min, max)(random));
    });
    benchDuplicateCheck("company names", companyName);
    // A DatabaseError in either database part prints a skip line and the program still returns 0.
    // The duplicate check needs no server.
    try {
        if (privateServer()) {
            benchCommit("one INSERT per table", false);
            benchCommit("row by row", true);
        }
    } catch (const DatabaseError& error) {
        std::printf("commit: skipped, %s\n", error.what());
    }
    try {
        benchUploads();
    } catch (const DatabaseError& error) {
        std::printf("uploads: skipped, %s\n", error.what());
    }
    return 0;
}
