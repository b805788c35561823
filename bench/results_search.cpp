// Speed of the results browser on a laboratory's database of many years: 100,000 materials, 300,000
// absorption coefficient results (240,000 chamber, 60,000 tube), 150,000 measurements and 2,000 clients
// and producers, on the reference schema as it is (no index or table added). Aims: a search by text with
// filters answers (names matched, all matches counted, first page read) in under 300 ms; the first page
// of the unfiltered browser shows in under 0.5 s.
//
// Needs DATABASE_URL of a private server on this machine (scripts/local-db start; export
// DATABASE_URL=$(scripts/local-db url)). The results go into a database of their own beside the server's
// (<database>_bench_wyniki), which is dropped at the end; with --keep it stays, for trying the browser on
// it (DATABASE_URL with that database as its path), and --again measures it once more without seeding.
//
// Measured on the idle 2-core development machine, medians of two runs: first page without a filter
// 73-110 ms; the searches by text with filters 71-264 ms, except "fotel" with its type and seats
// (9,978 hits, 293-387 ms): a text that stands in thousands of results is scored hit by hit before
// the first page; a further page of 200 of 49,077 hits 332-347 ms. The README's "Results in the
// database" has the table and what the query plans cost.
#include "acoustics/dl_alpha.h"
#include "acoustics/weighted_absorption.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "results/result_search.h"
#include "support/sql_script.h"

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

using namespace sonavel;

namespace {

using Clock = std::chrono::steady_clock;
using acoustics::bandCount;
using acoustics::octaveCount;

// The counts below set the seeded data: materials 0 to 59,999 each get one tube result and
// materials 60,000 to 99,999 are drawn for chamber results, so no material has both kinds.
constexpr std::size_t partyCount = 2'000;
constexpr std::size_t materialCount = 100'000;
constexpr std::size_t tubeMaterials = 60'000; // one result each, as every tube sample is a new material
constexpr std::size_t measurementCount = 150'000;
constexpr std::size_t chamberResults = 240'000;
// Rows to one INSERT statement; a chamber row has dozens of columns, so one statement binds tens
// of thousands of parameters.
constexpr std::size_t rowsPerInsert = 500;
// Seven timed runs per search, so the median is the fourth of the sorted times.
constexpr int repeats = 7;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Uniform choice over the whole vector; items must not be empty, since size() - 1 would wrap round
// to the largest size_t.
template <typename Item> const Item& pick(std::mt19937& random, const std::vector<Item>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

// Values go to the database as text with two decimals, e.g. 0.456 becomes "0.46", so the stored
// figures look like typed results.
std::string twoDecimals(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Inserts rows many to a statement; every value a parameter.
class BulkInsert {
public:
    // The table and column names are quoted when the statement is built; only the values travel as
    // parameters.
    BulkInsert(Connection& connection, std::string table, std::vector<std::string> columns)
        : connection_(connection), table_(std::move(table)), columns_(std::move(columns)) {}
    // The destructor writes the last, partly filled batch, so each seeding function's rows are
    // complete when its BulkInsert leaves scope.
    ~BulkInsert() { flush(); }

    // Each row must have one value per column, in column order, because flush binds pending_ as
    // one flat list of rows × columns parameters.
    void add(std::vector<Value> row) {
        for (Value& value : row)
            pending_.push_back(std::move(value));
        // A full batch is written at once, so pending_ never holds more than rowsPerInsert rows.
        if (++rows_ == rowsPerInsert)
            flush();
    }

    void flush() {
        // With nothing pending, no statement is sent; an INSERT with no VALUES groups would be
        // invalid SQL.
        if (rows_ == 0)
            return;
        std::string sql = "INSERT INTO " + quoteIdentifier(table_) + " (";
        for (std::size_t c = 0; c < columns_.size(); ++c)
            sql += (c ? ", " : "") + quoteIdentifier(columns_[c]);
        sql += ") VALUES ";
        // One placeholder group, e.g. "(?, ?, ?)" for three columns, repeated once per pending
        // row.
        std::string row = "(";
        for (std::size_t c = 0; c < columns_.size(); ++c)
            row += c ? ", ?" : "?";
        row += ")";
        for (std::size_t r = 0; r < rows_; ++r)
            sql += (r ? ", " : "") + row;
        // A fresh statement is prepared for each flush because the final batch can hold fewer rows
        // than the full ones.
        connection_.prepare(sql)->execute(pending_);
        pending_.clear();
        rows_ = 0;
    }

private:
    Connection& connection_;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<Value> pending_;
    std::size_t rows_ = 0;
};

// Octave columns come first, then the third-octave ones, named as in the reference schema, e.g.
// "125_o" or "125_t"; seedChamberResults appends its values in the same order.
std::vector<std::string> bandColumns(bool octaves) {
    std::vector<std::string> columns;
    if (octaves)
        for (int frequency : acoustics::octaveFrequencies)
            columns.push_back(std::to_string(frequency) + "_o");
    for (int frequency : acoustics::nominalFrequencies)
        columns.push_back(std::to_string(frequency) + "_t");
    return columns;
}

// A material family: its name, its type (typ_materialu of the reference schema) and the shape of its
// absorption curve.
struct Family {
    const char* name;
    int type; // 1 Płyta, 2 Pianka, 3 Wełna mineralna, 4 Tkanina, 5 Ustrój akustyczny, 6 Fotel
    // Plateau of the curve in alphaAt before scaling; values above 1 are allowed, as measured
    // chamber α can exceed 1.
    double top;
    // In alphaAt, α equals top / 2 at this frequency: top / (1 + (corner / f)²) with f = corner.
    double corner; // Hz where it reaches half of its top
    // Thickness 0 marks a family without a thickness and is used only by the seat family (type 6).
    std::vector<int> thicknesses;
};

// A function-local static, so the table is built once, on first use, and shared by every seeding
// function.
const std::vector<Family>& families() {
    static const std::vector<Family> all{
        {"Wełna mineralna", 3, 1.02, 320, {30, 40, 50, 60, 80, 100, 150}},
        {"Wełna mineralna skalna", 3, 1.02, 300, {50, 80, 100, 120}},
        {"Wełna szklana", 3, 1.0, 380, {25, 40, 50, 75, 100}},
        {"Płyta z wełny drzewnej", 1, 0.82, 600, {15, 25, 35, 50}},
        {"Płyta akustyczna perforowana", 1, 0.72, 420, {10, 12, 15, 20}},
        {"Panel sufitowy", 1, 0.92, 450, {15, 20, 25, 40}},
        {"Pianka poliuretanowa", 2, 0.95, 700, {10, 20, 25, 30, 50}},
        {"Pianka melaminowa", 2, 0.98, 600, {20, 30, 50, 100}},
        {"Tkanina dekoracyjna", 4, 0.75, 1200, {1, 2, 5}},
        {"Ustrój rezonansowy szczelinowy", 5, 0.65, 180, {100, 150, 200}},
        {"Ekran akustyczny drogowy", 5, 0.9, 350, {100, 120, 150}},
        {"Fotel kinowy", 6, 0.8, 250, {0}},
    };
    return all;
}

// Indices 0 to 7 give the fixed producer names; each later index gets a random composed name, so
// names repeat and text searches hit several parties.
std::string partyName(std::mt19937& random, std::size_t index) {
    static const std::vector<std::string> first{"Izol",  "Akust", "Termo",  "Dźwięk", "Budo",
                                                "Ekran", "Sufit", "Wnętrz", "Ciszo",  "Mineral",
                                                "Pian",  "Filc",  "Wełn",   "Żywiec"};
    static const std::vector<std::string> second{"bud", "pol",   "tech",  "system", "projekt", "serwis",
                                                 "mat", "plast", "trade", "sonic",  "chłon",   "ład"};
    static const std::vector<std::string> cities{"Kraków",  "Łódź",     "Poznań",   "Gdańsk",
                                                 "Wrocław", "Żywiec",   "Katowice", "Bielsko-Biała",
                                                 "Lublin",  "Szczecin", "Toruń"};
    static const std::vector<std::string> forms{"Sp. z o.o.", "S.A.", "Sp. j.", "S.C.", "Sp. k."};
    static const std::vector<std::string> producers{"ROCKWOOL Polska Sp. z o.o.",
                                                    "Knauf Insulation Sp. z o.o.",
                                                    "Paroc Polska Sp. z o.o.",
                                                    "Saint-Gobain Construction Products Polska Sp. z o.o.",
                                                    "Ecophon Polska",
                                                    "Armstrong Building Products",
                                                    "Fabryka Foteli Lumen S.A.",
                                                    "Owa Polska Sp. z o.o."};
    // Only the first eight parties seeded get these names, as seedParties passes indices from 0
    // upwards.
    if (index < producers.size())
        return producers[index];
    // E.g. "Izol" + "bud" + " Kraków" + " Sp. z o.o." gives "Izolbud Kraków Sp. z o.o.", which the
    // client search in measure looks for.
    return pick(random, first) + pick(random, second) + " " + pick(random, cities) + " " +
           pick(random, forms);
}

// A seeded material: its family and thickness (mm; 0 for seats).
struct Material {
    // Index into families(), not the schema's type id.
    std::size_t family;
    int thickness;
};

// α of a material at one band: a curve rising towards the family's top with a little scatter; porous
// materials (wool, foam) reach it lower down the thicker they are.
double alphaAt(const Material& material, double scale, int frequency, std::mt19937& random) {
    // The thickness divides only for porous types (2 and 3), whose thicknesses are all positive,
    // so the zero of seats is never a divisor.
    const Family& family = families()[material.family];
    const bool porous = family.type == 2 || family.type == 3;
    // Porous corners scale with 50 / thickness: wool with corner 320 Hz at 100 mm turns at 160 Hz,
    // at 25 mm at 640 Hz.
    const double corner = porous ? family.corner * 50.0 / material.thickness : family.corner;
    std::normal_distribution<double> scatter(0.0, 0.015);
    // E.g. wool 50 mm, scale 1, at 320 Hz: 1.02 / (1 + 1) = 0.51, plus normal scatter with a 0.015
    // standard deviation.
    const double alpha = family.top * scale / (1.0 + std::pow(corner / frequency, 2.0)) + scatter(random);
    // The clamp keeps scattered values within -0.05 to 1.15, a range of plausible measured α.
    return std::clamp(alpha, -0.05, 1.15);
}

void seedParties(Connection& db, std::mt19937& random) {
    // Parties are seeded first, so the client and producer ids drawn later refer to rows that
    // exist, given ids counted from 1 in insertion order on the fresh database.
    BulkInsert insert(db, "zleceniodawcy", {"nazwa", "adres"});
    for (std::size_t i = 0; i < partyCount; ++i)
        insert.add({partyName(random, i), std::string("ul. Przemysłowa ") + std::to_string(i % 97 + 1)});
}

// seeded receives one entry per material in insertion order, so seeded[k] describes the material
// with id k + 1.
void seedMaterials(Connection& db, std::mt19937& random, std::vector<Material>& seeded) {
    BulkInsert insert(
        db, "materialy",
        {"nazwa", "typ_materialu_id", "producent_id", "opis_materialu", "dlugosc", "szerokosc", "wysokosc"});
    std::uniform_int_distribution<std::size_t> family(0, families().size() - 1);
    // Producers are drawn only among party ids 1 to 300, so the eight fixed producer names of
    // partyName are among them.
    std::uniform_int_distribution<std::int64_t> producer(1, 300);
    for (std::size_t i = 0; i < materialCount; ++i) {
        const std::size_t f = family(random);
        const Family& chosen = families()[f];
        const int thickness = pick(random, chosen.thicknesses);
        seeded.push_back({f, thickness});
        std::string name = chosen.name;
        // Seats have no thickness, so they get a model suffix "K-1" to "K-40" instead of "… mm".
        if (thickness > 0)
            name += " " + std::to_string(thickness) + " mm";
        else
            name += " K-" + std::to_string(i % 40 + 1);
        // Length and width are fixed; the height column holds the thickness as text and is NULL
        // for seats.
        insert.add({name, std::int64_t{chosen.type}, producer(random), "Próbka " + name, std::string("1200"),
                    std::string("600"), thickness > 0 ? Value{std::to_string(thickness)} : Value{}});
    }
}

void seedMeasurements(Connection& db, std::mt19937& random) {
    BulkInsert insert(db, "pomiary",
                      {"zleceniodawca_id", "typ_raportu_id", "data_pomiaru", "pole_powierzchni_probki"});
    std::uniform_int_distribution<std::int64_t> client(1, static_cast<std::int64_t>(partyCount));
    // Days are spread uniformly over the range and turned into a calendar date below without a
    // real calendar.
    std::uniform_int_distribution<int> day(0, 4'360); // 2015-01-01 to the end of 2026
    std::uniform_real_distribution<double> area(10.0, 12.0);
    for (std::size_t i = 0; i < measurementCount; ++i) {
        const int days = day(random);
        // E.g. days = 400: year 2015 + 1 = 2016, month 35 / 31 + 1 = 2, day 400 % 31 = 28, 28 % 28
        // + 1 = 1, so 2016-02-01; days never exceed 28, so each date exists.
        ColumnDateTime date{2015 + days / 365, static_cast<unsigned>(days % 365 / 31 + 1),
                            static_cast<unsigned>(days % 31 % 28 + 1)};
        // The first fifth, 30,000 rows, are tube measurements (report type 1) without a sample
        // area; the rest are chamber ones (type 2) with 10 to 12 m² rounded to hundredths.
        const bool tube = i < measurementCount / 5;
        insert.add({client(random), std::int64_t{tube ? 1 : 2}, date,
                    tube ? Value{} : Value{std::round(area(random) * 100) / 100}});
    }
}

void seedTubeResults(Connection& db, std::mt19937& random, const std::vector<Material>& seeded) {
    std::vector<std::string> columns{"pomiar_id", "material_id"};
    for (const std::string& band : bandColumns(false))
        columns.push_back(band);
    BulkInsert insert(db, "wyniki_impedancyjna_alpha", columns);
    for (std::size_t material = 0; material < tubeMaterials; ++material) {
        // Four samples to a tube measurement; large tube, small tube or both.
        std::vector<Value> row{static_cast<std::int64_t>(material / 4 + 1),
                               static_cast<std::int64_t>(material + 1)};
        // Remainder 0 stands for a band set ending below 2000 Hz, 1 for one starting at 500 Hz, 2
        // for all bands measured.
        const int tube = static_cast<int>(material % 3);
        for (std::size_t band = 0; band < bandCount; ++band) {
            const int frequency = acoustics::nominalFrequencies[band];
            // Unmeasured bands are stored as NULL, e.g. material 4 (4 % 3 = 1) has NULLs up to 400
            // Hz.
            const bool measured = tube == 2 || (tube == 0 ? frequency < 2000 : frequency >= 500);
            row.push_back(measured ? Value{twoDecimals(alphaAt(seeded[material], 1.0, frequency, random))}
                                   : Value{});
        }
        insert.add(std::move(row));
    }
}

void seedChamberResults(Connection& db, std::mt19937& random, const std::vector<Material>& seeded) {
    std::vector<std::string> columns{"pomiar_id",       "material_id",    "klasa_pochlaniania_id",
                                     "klasa_ekranu_id", "alpha_w",        "alpha_w_ksztalt",
                                     "dl_alpha",        "fotele_z_ludzmi"};
    for (const std::string& band : bandColumns(true))
        columns.push_back(band);
    BulkInsert insert(db, "wyniki_poglosowa_alpha", columns);
    // Chamber results draw only materials from index 60,000 on, leaving the tube materials to
    // their single result.
    std::uniform_int_distribution<std::size_t> material(tubeMaterials, materialCount - 1);
    // A per-result scale of the whole curve, so repeated results of one material differ by more
    // than band scatter.
    std::uniform_real_distribution<double> scale(0.8, 1.05);
    // Chamber measurements follow the 30,000 tube ones, so their ids start at 30,001.
    const auto firstChamberMeasurement = static_cast<std::int64_t>(measurementCount / 5 + 1);
    for (std::size_t i = 0; i < chamberResults; ++i) {
        const std::size_t m = material(random);
        const Family& family = families()[seeded[m].family];
        const bool seats = family.type == 6;
        acoustics::PerBand<double> alpha{};
        const double s = scale(random);
        // α is rounded to hundredths before it is rated, so the stored bands and the stored
        // ratings come from the same numbers.
        for (std::size_t band = 0; band < bandCount; ++band)
            alpha[band] =
                std::round(alphaAt(seeded[m], s, acoustics::nominalFrequencies[band], random) * 100) / 100;
        const auto practical = acoustics::practicalAbsorption(alpha);
        const auto rating = acoustics::weightedAbsorption(practical);
        // The class enumerator plus one is used as the row id of the class table; NotClassified is
        // stored as NULL below.
        const auto classId = static_cast<std::int64_t>(rating.absorptionClass) + 1;
        const bool screen = family.type == 5;
        const auto dla = acoustics::dlaRating(alpha, acoustics::DlaScale::En1793_2012);
        // Screen categories are shifted by two to match the table's rows; only ids up to 5 are
        // written, and only for type 5.
        const auto screenClass = static_cast<std::int64_t>(dla.category) + 2; // A0 is the first row
        // i modulo 120,000 gives each chamber measurement two results, e.g. i = 0 and i = 120,000
        // both go to measurement 30,001.
        std::vector<Value> row{
            firstChamberMeasurement + static_cast<std::int64_t>(i % (measurementCount * 4 / 5)),
            static_cast<std::int64_t>(m + 1),
            rating.absorptionClass == acoustics::AbsorptionClass::NotClassified ? Value{} : Value{classId},
            screen && screenClass <= 5 ? Value{screenClass} : Value{},
            twoDecimals(rating.alphaW.value()),
            rating.indicators.letters(),
            screen ? Value{std::to_string(dla.dla)} : Value{},
            std::int64_t{seats && i % 2 == 1 ? 1 : 0}};
        // Practical octave values then band values, the order bandColumns(true) named the columns
        // in.
        for (const auto& octave : practical)
            row.push_back(twoDecimals(octave.value()));
        for (double value : alpha)
            row.push_back(twoDecimals(value));
        insert.add(std::move(row));
    }
}

std::string readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the file unchanged, bytes included, as one string; a file that cannot be opened gives
    // an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string benchUrl(const std::string& database) {
    // Keeps the host, port and credentials of DATABASE_URL and swaps only the path, which names
    // the database.
    QUrl url(qEnvironmentVariable("DATABASE_URL"));
    url.setPath("/" + QString::fromStdString(database));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void seed(Connection& server, const std::string& database) {
    const auto start = Clock::now();
    // Any earlier bench database is dropped so seeding always starts from empty tables and ids
    // from 1.
    server.prepare("DROP DATABASE IF EXISTS " + quoteIdentifier(database))->execute({});
    server
        .prepare("CREATE DATABASE " + quoteIdentifier(database) +
                 " CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci")
        ->execute({});
    Connection db(parseDatabaseUrl(benchUrl(database)));
    // The reference schema is loaded as is, so the timings meet its own indexes and nothing added.
    test::runSqlScript(db, readWhole(SONAVEL_SOURCE_DIR "/db/schema.sql"));
    // A fixed seed makes every seeding produce the same rows, so runs on different days measure
    // the same data.
    std::mt19937 random(20261214);
    std::vector<Material> seeded;
    // The order matters: parties before materials and measurements, and materials before results,
    // which read seeded.
    seedParties(db, random);
    seedMaterials(db, random, seeded);
    seedMeasurements(db, random);
    seedTubeResults(db, random, seeded);
    seedChamberResults(db, random, seeded);
    // ANALYZE TABLE refreshes the key statistics the server plans queries with, so the first
    // search does not run on statistics from empty tables.
    db.select(
        "ANALYZE TABLE zleceniodawcy, materialy, pomiary, wyniki_poglosowa_alpha, wyniki_impedancyjna_alpha");
    std::printf("seeded %zu materials, %zu results (%zu chamber, %zu tube), %zu measurements in %.1f s\n",
                materialCount, chamberResults + tubeMaterials, chamberResults, tubeMaterials,
                measurementCount, millisecondsSince(start) / 1000);
}

struct Figures {
    // Time of the first run, which meets cold caches.
    double first = 0;
    double median = 0;
    double best = 0;
    // The medians of the three steps: names matched, all matches counted, the first page read.
    double plan = 0;
    double count = 0;
    double page = 0;
    // Total from the last run; each run overwrites it, and all runs search the same data.
    std::size_t matches = 0;
};

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    // Returns the upper middle for an even count; times must not be empty.
    return times[times.size() / 2];
}

// Looks the names up, counts all matches and reads the first page, as the browser does for a search.
Figures timeSearch(results::ResultSearch& search, const results::SearchFilter& filter,
                   results::SortOrder order) {
    std::vector<double> times, plans, counts, pages;
    Figures figures;
    for (int run = 0; run < repeats; ++run) {
        const auto start = Clock::now();
        const results::SearchPlan plan = search.plan(filter, order);
        // Each step is timed on its own, and times covers all three steps of the run.
        plans.push_back(millisecondsSince(start));
        const auto counted = Clock::now();
        figures.matches = search.count(plan).total();
        counts.push_back(millisecondsSince(counted));
        const auto read = Clock::now();
        // The first page of 200 rows, the browser's page size; its rows are only timed, not
        // checked.
        const auto page = search.page(plan, 0, 200);
        pages.push_back(millisecondsSince(read));
        times.push_back(millisecondsSince(start));
    }
    figures.first = times.front();
    figures.median = median(times);
    figures.best = *std::min_element(times.begin(), times.end());
    figures.plan = median(plans);
    figures.count = median(counts);
    figures.page = median(pages);
    return figures;
}

void report(const char* what, const Figures& figures, double aim) {
    std::printf("%-52s %7zu matches  first %5.0f ms  median %5.0f ms  best %5.0f ms  (aim %.0f ms;"
                " names %.0f, count %.0f, page %.0f)\n",
                what, figures.matches, figures.first, figures.median, figures.best, aim, figures.plan,
                figures.count, figures.page);
}

results::SearchFilter textFilter(const char* text) {
    results::SearchFilter filter;
    filter.text = text;
    return filter;
}

void measure(const std::string& database) {
    Connection db(parseDatabaseUrl(benchUrl(database)));
    const auto start = Clock::now();
    // The constructor reads the catalogue, which is timed apart from the searches because it is
    // done once.
    results::ResultSearch search(db);
    std::printf("catalogue read in %.0f ms (once per window or command)\n", millisecondsSince(start));

    // Unfiltered browsing gets the 500 ms aim; the text searches below get 300 ms.
    report("first page, no filter, newest first", timeSearch(search, {}, {results::SortColumn::Date, true}),
           500);
    results::SortOrder byAlphaW{results::SortColumn::AlphaW, true};
    report("first page, no filter, by αw", timeSearch(search, {}, byAlphaW), 500);

    results::SearchFilter lastYear = textFilter("wełna mineralna");
    lastYear.kind = results::ResultKind::Chamber;
    lastYear.absorptionClass = "A";
    lastYear.from = ColumnDateTime{2025, 1, 1};
    lastYear.to = ColumnDateTime{2025, 12, 31};
    const results::SortOrder best{results::SortColumn::Relevance, true};
    report("\"wełna mineralna\", chamber, class A, 2025", timeSearch(search, lastYear, best), 300);

    // Unaccented text, so it can only hit "Wełna" names through matching of similar names.
    results::SearchFilter similar = textFilter("welna mineralna 50");
    similar.alphaWMin = 0.8;
    report("\"welna mineralna 50\" (similar names), αw from 0.8", timeSearch(search, similar, best), 300);

    results::SearchFilter producer = textFilter("ROCKWOOL");
    producer.from = ColumnDateTime{2024, 1, 1};
    report("\"ROCKWOOL\" (a producer), from 2024", timeSearch(search, producer, best), 300);

    results::SearchFilter client = textFilter("Izolbud Kraków");
    client.kind = results::ResultKind::Tube;
    report("\"Izolbud Kraków\" (clients), tube", timeSearch(search, client, best), 300);

    results::SearchFilter seats = textFilter("fotel");
    // Seats occupied selects the rows seeded with fotele_z_ludzmi set to 1.
    seats.seats = results::SeatFilter::Occupied;
    seats.materialType = "Fotel";
    report("\"fotel\", type Fotel, seats occupied", timeSearch(search, seats, best), 300);

    // The plan is made once and untimed; only the further pages are measured.
    const results::SearchPlan broad = search.plan(textFilter("pianka"), best);
    std::vector<double> times;
    for (std::size_t page = 1; page <= 5; ++page) {
        const auto pageStart = Clock::now();
        // Offsets 200 to 1000, the second to sixth pages; the median of five times is the third
        // sorted one.
        search.page(broad, page * 200, 200);
        times.push_back(millisecondsSince(pageStart));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-62s median %6.0f ms\n", "next pages of 200 while scrolling (\"pianka\")",
                times[times.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    // Only the first argument is read; any other text runs a plain seed, measure and drop.
    const std::string option = argc > 1 ? argv[1] : "";
    // --keep leaves the seeded database for the browser; --again measures a kept one without seeding it.
    const bool again = option == "--again";
    // --again implies keeping, so a database measured again is not dropped at the end.
    const bool keep = again || option == "--keep";
    try {
        const DatabaseSettings settings = databaseSettings();
        if (settings.host != "127.0.0.1" && settings.host != "localhost") {
            std::printf("results search: skipped, DATABASE_URL is not a private server on this machine\n");
            return 0;
        }
        // The bench database sits beside the server's own one, whose tables are not touched.
        const std::string database = settings.database + "_bench_wyniki";
        Connection server(settings);
        if (!again)
            seed(server, database);
        measure(database);
        if (keep)
            std::printf("kept the database %s: DATABASE_URL with /%s as its path\n", database.c_str(),
                        database.c_str());
        else
            server.prepare("DROP DATABASE " + quoteIdentifier(database))->execute({});
    } catch (const DatabaseError& error) {
        // Database failures are reported as a skip, and the program still returns 0.
        std::printf("results search: skipped, %s\n", error.what());
    }
    return 0;
}
