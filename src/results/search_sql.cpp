#include "results/search_sql.h"

#include "db/band_columns.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "results/dates.h"

#include <array>
#include <charconv>

namespace sonavel::results {
namespace {

// Builds an SQL text and its parameters together, so a value can only ever become a parameter.
class Sql {
public:
    Sql& operator<<(std::string_view text) {
        sql_ += text;
        return *this;
    }
    Sql& value(Value value) {
        sql_ += '?';
        parameters_.push_back(std::move(value));
        return *this;
    }
    template <typename Range> Sql& values(const Range& range) {
        bool first = true;
        for (const auto& item : range) {
            *this << (first ? "" : ", ");
            value(toValue(item));
            first = false;
        }
        return *this;
    }
    Sql& append(Query query) {
        sql_ += query.sql;
        for (Value& parameter : query.parameters)
            parameters_.push_back(std::move(parameter));
        return *this;
    }
    Query take() { return {std::move(sql_), std::move(parameters_)}; }

private:
    static Value toValue(const std::string& text) { return text; }
    static Value toValue(std::uint64_t key) { return static_cast<std::int64_t>(key); }

    std::string sql_;
    std::vector<Value> parameters_;
};

std::string column(std::string_view alias, const std::string& name) {
    return std::string(alias) + "." + quoteIdentifier(name);
}

std::string table(const KeyedTable& keyed, std::string_view alias) {
    return quoteIdentifier(keyed.name) + " " + std::string(alias);
}

// "CASE WHEN name = text THEN 400 WHEN a word of name starts with text THEN 300 WHEN name holds text THEN
// 200", the remaining cases to follow. INSTR compares under the name's collation, as = does, and needs no
// escaping of the text; it is also several times quicker than LIKE '%...%' under a Unicode collation.
void textScoreCases(Sql& sql, const std::string& name, const std::string& text) {
    sql << "CASE WHEN " << name << " = ";
    sql.value(text);
    sql << " THEN " << std::to_string(scoreEqual) << " WHEN INSTR(CONCAT(' ', " << name << "), ";
    sql.value(" " + text);
    sql << ") > 0 THEN " << std::to_string(scoreWordStart) << " WHEN INSTR(" << name << ", ";
    sql.value(text);
    sql << ") > 0 THEN " << std::to_string(scoreContains);
}

template <typename Item>
void listScoreCases(Sql& sql, const std::string& expression,
                    const std::map<int, std::vector<Item>, std::greater<>>& byScore) {
    for (const auto& [score, items] : byScore) {
        sql << " WHEN " << expression << " IN (";
        sql.values(items);
        sql << ") THEN " << std::to_string(score);
    }
}

// The joins a part of a query needs.
enum Join : unsigned {
    JoinMaterial = 1,
    JoinMeasurement = 2,
    JoinProducer = 4,
    JoinClient = 8,
    JoinType = 16,
    JoinClass = 32,
    JoinScreenClass = 64,
};

// One result table as a part of a search.
struct Branch {
    ResultKind kind;
    const ResultSchema& schema;

    const KeyedTable& results() const { return kind == ResultKind::Chamber ? schema.chamber : schema.tube; }
    const std::string& measurementLink() const {
        return kind == ResultKind::Chamber ? schema.chamberMeasurement : schema.tubeMeasurement;
    }
    const std::string& materialLink() const {
        return kind == ResultKind::Chamber ? schema.chamberMaterial : schema.tubeMaterial;
    }
    bool chamber() const { return kind == ResultKind::Chamber; }
};

bool branchMatches(const Branch& branch, const SearchFilter& filter) {
    if (filter.kind && *filter.kind != branch.kind)
        return false;
    const bool chamberOnly = filter.absorptionClass || filter.alphaWMin || filter.alphaWMax ||
                             filter.seats == SeatFilter::Occupied;
    return branch.chamber() || !chamberOnly;
}

// Which rows a branch's query starts from.
enum class Driving {
    Results,      // every result of the table, narrowed by the filters
    Measurements, // the measurements in date order, then their results (see branchPage)
    TextHits,     // the results the text matched (see textHits) and the filters, as the server sees fit
    HitsFirst,    // the materials whose names match, their results, then the filters
};

bool narrowsResults(const SearchFilter& filter) {
    return filter.absorptionClass || filter.alphaWMin || filter.alphaWMax || filter.from || filter.to ||
           filter.materialType || filter.seats != SeatFilter::Any;
}

// The server guesses the size of the hits from the tables they come from, never from the text. With few
// hits, or no other filter to start from, it would still start from every measurement or result and
// compare the names once per result: the hits come first then. With many hits and a filter, the filter
// may leave fewer rows, and the server chooses.
Driving textDriving(const SearchFilter& filter, const NameMatches& names) {
    return names.fewHits || !narrowsResults(filter) ? Driving::HitsFirst : Driving::TextHits;
}

Driving driving(const SearchFilter& filter, const NameMatches& names, SortColumn sort) {
    if (!names.text.empty())
        return textDriving(filter, names);
    return sort == SortColumn::Date ? Driving::Measurements : Driving::Results;
}

void textHits(Sql& sql, const Branch& branch, const NameMatches& names, bool materialsFirst);

// The result table ("r"), where the query starts from, and what the sort needs of the rows a result
// refers to.
void from(Sql& sql, const Branch& branch, unsigned joins, Driving start, const NameMatches& names) {
    const ResultSchema& s = branch.schema;
    if (joins & JoinProducer)
        joins |= JoinMaterial;
    if (joins & JoinClient)
        joins |= JoinMeasurement;
    const std::string measurementOn =
        " ON " + column("p", s.measurements.key) + " = " + column("r", branch.measurementLink());
    switch (start) {
    case Driving::Results:
        sql << " FROM " << table(branch.results(), "r");
        break;
    case Driving::Measurements:
        sql << " FROM " << table(s.measurements, "p") << " STRAIGHT_JOIN " << table(branch.results(), "r")
            << measurementOn;
        break;
    case Driving::TextHits:
    case Driving::HitsFirst: {
        const bool first = start == Driving::HitsFirst;
        sql << " FROM (";
        textHits(sql, branch, names, first);
        sql << ") h " << (first ? "STRAIGHT_JOIN " : "JOIN ") << table(branch.results(), "r") << " ON "
            << column("r", branch.results().key) << " = h.id";
        break;
    }
    }
    if (joins & JoinMaterial)
        sql << " JOIN " << table(s.materials, "m") << " ON " << column("m", s.materials.key) << " = "
            << column("r", branch.materialLink());
    if ((joins & JoinMeasurement) && start != Driving::Measurements)
        sql << " JOIN " << table(s.measurements, "p") << measurementOn;
    if (joins & JoinProducer)
        sql << " LEFT JOIN " << table(s.parties, "pr") << " ON " << column("pr", s.parties.key) << " = "
            << column("m", s.materialProducer);
    if (joins & JoinClient)
        sql << " LEFT JOIN " << table(s.parties, "cl") << " ON " << column("cl", s.parties.key) << " = "
            << column("p", s.measurementClient);
    if (joins & JoinType)
        sql << " LEFT JOIN " << table(s.types, "t") << " ON " << column("t", s.types.key) << " = "
            << column("m", s.materialType);
    if (branch.chamber() && (joins & JoinClass))
        sql << " LEFT JOIN " << table(s.classes, "k") << " ON " << column("k", s.classes.key) << " = "
            << column("r", s.chamberClass);
    if (branch.chamber() && (joins & JoinScreenClass))
        sql << " LEFT JOIN " << table(s.screenClasses, "e") << " ON " << column("e", s.screenClasses.key)
            << " = " << column("r", s.chamberScreenClass);
}

// "<key> IN (SELECT <alias>.<key> FROM <table> <alias> WHERE ", to be closed by the caller: the filters on
// what a result refers to are semi-joins, which the server runs once for all rows instead of joining
// every result to its material and measurement.
Sql& keyIn(Sql& sql, const std::string& link, const KeyedTable& keyed, std::string_view alias) {
    return sql << link << " IN (SELECT " << column(alias, keyed.key) << " FROM " << table(keyed, alias)
               << " WHERE ";
}

// "(<a material m2 matches the text>)": its name holds the text or is one of the similar names, or its
// producer matches.
void materialMatches(Sql& sql, const ResultSchema& s, const NameMatches& names) {
    sql << "(INSTR(" << column("m2", "nazwa") << ", ";
    sql.value(names.text) << ") > 0";
    for (const auto& [score, materials] : names.similarMaterials) {
        sql << " OR " << column("m2", "nazwa") << " IN (";
        sql.values(materials) << ")";
    }
    for (const auto& [score, parties] : names.parties) {
        sql << " OR " << column("m2", s.materialProducer) << " IN (";
        sql.values(parties) << ")";
    }
    sql << ")";
}

// The keys ("id") of the results whose material's name holds the text or is similar to it, whose
// producer matches, or whose measurement's client matches. Each part reaches the results through the
// result table's index on its link, and only the results found are joined to anything: a text that
// matches few names costs few rows. With `materialsFirst` the names are compared once per material; the
// server may otherwise compare a material's name once for each of its results.
void textHits(Sql& sql, const Branch& branch, const NameMatches& names, bool materialsFirst) {
    const ResultSchema& s = branch.schema;
    sql << "SELECT " << column("r1", branch.results().key) << " AS id FROM " << table(s.materials, "m2")
        << (materialsFirst ? " STRAIGHT_JOIN " : " JOIN ") << table(branch.results(), "r1") << " ON "
        << column("r1", branch.materialLink()) << " = " << column("m2", s.materials.key) << " WHERE ";
    if (!names.materials)
        materialMatches(sql, s, names);
    else if (names.materials->empty())
        sql << "FALSE";
    else {
        sql << column("m2", s.materials.key) << " IN (";
        sql.values(*names.materials) << ")";
    }
    if (names.parties.empty())
        return;
    sql << " UNION SELECT " << column("r2", branch.results().key) << " FROM " << table(branch.results(), "r2")
        << " WHERE ";
    keyIn(sql, column("r2", branch.measurementLink()), s.measurements, "p2");
    std::string_view joiner;
    for (const auto& [score, parties] : names.parties) {
        sql << joiner << column("p2", s.measurementClient) << " IN (";
        sql.values(parties) << ")";
        joiner = " OR ";
    }
    sql << ")";
}

void where(Sql& sql, const Branch& branch, const SearchFilter& filter) {
    const ResultSchema& s = branch.schema;
    std::string_view joiner = " WHERE ";
    const auto condition = [&]() -> Sql& {
        sql << joiner;
        joiner = " AND ";
        return sql;
    };
    if (branch.chamber() && filter.absorptionClass) {
        keyIn(condition(), column("r", s.chamberClass), s.classes, "k2")
            << column("k2", "klasa_pochlaniania") << " = ";
        sql.value(*filter.absorptionClass) << ")";
    }
    if (branch.chamber() && filter.alphaWMin) {
        condition() << column("r", "alpha_w") << " >= ";
        sql.value(*filter.alphaWMin);
    }
    if (branch.chamber() && filter.alphaWMax) {
        condition() << column("r", "alpha_w") << " <= ";
        sql.value(*filter.alphaWMax);
    }
    if (branch.chamber() && filter.seats != SeatFilter::Any) {
        condition() << column("r", "fotele_z_ludzmi") << " = ";
        sql.value(flagValue(filter.seats == SeatFilter::Occupied));
    }
    if (filter.from || filter.to) {
        keyIn(condition(), column("r", branch.measurementLink()), s.measurements, "p3");
        std::string_view and_;
        if (filter.from) {
            sql << column("p3", "data_pomiaru") << " >= ";
            sql.value(*filter.from);
            and_ = " AND ";
        }
        if (filter.to) {
            sql << and_ << column("p3", "data_pomiaru") << " < ";
            sql.value(nextDay(*filter.to));
        }
        sql << ")";
    }
    if (filter.materialType) {
        keyIn(condition(), column("r", branch.materialLink()), s.materials, "m3");
        keyIn(sql, column("m3", s.materialType), s.types, "t2") << column("t2", "nazwa") << " = ";
        sql.value(*filter.materialType) << "))";
    }
}

// The best of the three names' scores.
void scoreExpression(Sql& sql, const Branch& branch, const NameMatches& names) {
    const ResultSchema& s = branch.schema;
    sql << "GREATEST(";
    textScoreCases(sql, column("m", "nazwa"), names.text);
    listScoreCases(sql, column("m", "nazwa"), names.similarMaterials);
    sql << " ELSE 0 END";
    for (const std::string& party : {column("m", s.materialProducer), column("p", s.measurementClient)}) {
        sql << ", ";
        if (names.parties.empty()) {
            sql << "0";
            continue;
        }
        sql << "CASE";
        listScoreCases(sql, party, names.parties);
        sql << " ELSE 0 END";
    }
    sql << ")";
}

// The two values a branch sorts by ("s", then "s2") and the joins they need; NULL for a column the kind
// lacks.
unsigned sortValues(Sql& sql, const Branch& branch, const NameMatches& names, SortColumn sort) {
    const auto one = [&](const std::string& expression, unsigned joins) {
        sql << expression << " AS s, NULL AS s2";
        return joins;
    };
    switch (sort) {
    case SortColumn::Relevance:
        scoreExpression(sql, branch, names);
        sql << " AS s, NULL AS s2";
        return JoinMaterial | JoinMeasurement;
    case SortColumn::Material:
        return one(column("m", "nazwa"), JoinMaterial);
    case SortColumn::Producer:
        return one(column("pr", "nazwa"), JoinProducer);
    case SortColumn::Client:
        return one(column("cl", "nazwa"), JoinClient);
    case SortColumn::Date:
        return one(column("p", "data_pomiaru"), JoinMeasurement);
    case SortColumn::Kind:
        return one("'" + std::string(kindWord(branch.kind)) + "'", 0);
    case SortColumn::AlphaW:
        return one(branch.chamber() ? column("r", "alpha_w") : "NULL", 0);
    case SortColumn::Class:
        return one(branch.chamber() ? column("k", "klasa_pochlaniania") : "NULL", JoinClass);
    case SortColumn::DlAlpha:
        return one(branch.chamber() ? "CAST(" + column("r", "dl_alpha") + " AS DECIMAL(12,3))" : "NULL", 0);
    case SortColumn::Size:
        // An area in square metres and a thickness in millimetres do not compare: chamber results by their
        // area, then tube results by their thickness.
        if (branch.chamber()) {
            sql << "0 AS s, " << column("p", "pole_powierzchni_probki") << " AS s2";
            return JoinMeasurement;
        }
        sql << "1 AS s, CAST(" << column("m", "wysokosc") << " AS DECIMAL(12,3)) AS s2";
        return JoinMaterial;
    }
    return 0;
}

// Missing values last. Ties of a date go by measurement, then result; ties of relevance to the newer
// measurement; other ties to the result filed later.
std::string orderBy(SortOrder order, Driving start, bool outer) {
    const std::string way = order.column == SortColumn::Relevance || order.descending ? " DESC" : "";
    std::string text = " ORDER BY s IS NULL, s" + way + ", s2 IS NULL, s2" + way;
    if (order.column == SortColumn::Date) {
        // Reading measurements in date order, the server meets each one's results in the order of the
        // result table's index on the measurement, by key; naming the key here would make it sort every
        // joined row instead of stopping early.
        return text + ", mid" + (outer ? ", kind, id" : start == Driving::Measurements ? "" : ", id");
    }
    if (order.column == SortColumn::Relevance)
        text += ", d IS NULL, d DESC";
    return text + (outer ? ", kind" : "") + ", id DESC";
}

// The first `rows` results of a branch in the order asked for. Sorted by date without a text, the
// branch reads the measurements in date order and their results through the result table's index, and
// stops after the rows it needs: the server sorts the 150,000 measurements instead of joining all
// 300,000 results to theirs first.
Query branchPage(const Branch& branch, const SearchFilter& filter, const NameMatches& names, SortOrder order,
                 std::size_t rows) {
    const Driving start = driving(filter, names, order.column);
    Sql sql;
    sql << "(SELECT '" << kindWord(branch.kind) << "' AS kind, " << column("r", branch.results().key)
        << " AS id, ";
    unsigned joins = sortValues(sql, branch, names, order.column);
    sql << ", " << (order.column == SortColumn::Relevance ? column("p", "data_pomiaru") : "NULL") << " AS d";
    sql << ", " << (order.column == SortColumn::Date ? column("p", branch.schema.measurements.key) : "NULL")
        << " AS mid";
    from(sql, branch, joins, start, names);
    where(sql, branch, filter);
    sql << orderBy(order, start, false) << " LIMIT ";
    sql.value(static_cast<std::int64_t>(rows));
    sql << ")";
    return sql.take();
}

std::array<Branch, 2> branches(const ResultSchema& schema) {
    return {Branch{ResultKind::Chamber, schema}, Branch{ResultKind::Tube, schema}};
}

} // namespace

std::string thirdOctaveColumn(std::size_t band) {
    return thirdOctaveField(band).substr(1);
}

std::string octaveColumn(std::size_t octave) {
    return octaveField(octave).substr(1);
}

Query textKeyQuery(const NameColumn& nameColumn, const std::string& text) {
    Sql sql;
    const std::string collated = " USING " + quoteIdentifier(nameColumn.characterSet) + ") COLLATE " +
                                 quoteIdentifier(nameColumn.collation) + ")";
    sql << "SELECT WEIGHT_STRING(CONVERT(";
    sql.value(text);
    sql << collated << ", WEIGHT_STRING(CONVERT(' '" << collated;
    return sql.take();
}

Query partyNamesQuery(const ResultSchema& schema, const std::string& text) {
    Sql sql;
    sql << "SELECT " << column("z", schema.parties.key) << ", ";
    textScoreCases(sql, column("z", "nazwa"), text);
    sql << " ELSE 0 END, WEIGHT_STRING(" << column("z", "nazwa") << ") FROM " << table(schema.parties, "z");
    return sql.take();
}

Query materialNamesQuery(const ResultSchema& schema) {
    Sql sql;
    sql << "SELECT " << column("m", "nazwa") << ", WEIGHT_STRING(" << column("m", "nazwa") << ") FROM "
        << table(schema.materials, "m");
    return sql.take();
}

Query materialHitsQuery(const ResultSchema& schema, const NameMatches& names, std::size_t limit) {
    Sql sql;
    sql << "SELECT " << column("m2", schema.materials.key) << " FROM " << table(schema.materials, "m2")
        << " WHERE ";
    materialMatches(sql, schema, names);
    sql << " LIMIT ";
    sql.value(static_cast<std::int64_t>(limit));
    return sql.take();
}

Query materialsStampQuery(const ResultSchema& schema) {
    Sql sql;
    sql << "SELECT COUNT(*), MAX(" << column("m", schema.materials.key) << ") FROM "
        << table(schema.materials, "m");
    return sql.take();
}

Query countQuery(const ResultSchema& schema, const SearchFilter& filter, const NameMatches& names) {
    Sql sql;
    sql << "SELECT ";
    std::string_view comma;
    for (const Branch& branch : branches(schema)) {
        sql << comma;
        comma = ", ";
        if (!branchMatches(branch, filter)) {
            sql << "0";
            continue;
        }
        sql << "(SELECT COUNT(*)";
        from(sql, branch, 0, names.text.empty() ? Driving::Results : textDriving(filter, names), names);
        where(sql, branch, filter);
        sql << ")";
    }
    return sql.take();
}

Query pageQuery(const ResultSchema& schema, const SearchFilter& filter, const NameMatches& names,
                SortOrder order, std::size_t offset, std::size_t limit) {
    Sql sql;
    sql << "SELECT kind, id FROM (";
    bool first = true;
    for (const Branch& branch : branches(schema)) {
        if (!branchMatches(branch, filter))
            continue;
        sql << (first ? "" : " UNION ALL ");
        sql.append(branchPage(branch, filter, names, order, offset + limit));
        first = false;
    }
    if (first) {
        // No kind can match: an empty page of the same shape.
        sql << "SELECT 'chamber' AS kind, 0 AS id, NULL AS s, NULL AS s2, NULL AS d, NULL AS mid FROM DUAL "
               "WHERE FALSE";
    }
    sql << ") page" << orderBy(order, Driving::Results, true) << " LIMIT ";
    sql.value(static_cast<std::int64_t>(limit));
    sql << " OFFSET ";
    sql.value(static_cast<std::int64_t>(offset));
    return sql.take();
}

// The columns of detailsQuery before the bands.
constexpr std::size_t leadingDetailColumns = 16;

// The columns of detailsQuery: the expression for chamber results, then for tube results (empty: the same).
std::vector<std::pair<std::string, std::string>> detailColumns(const ResultSchema& s) {
    std::vector<std::pair<std::string, std::string>> columns{
        {column("r", s.chamber.key), column("r", s.tube.key)},
        {column("m", s.materials.key), ""},
        {column("m", "nazwa"), ""},
        {column("pr", "nazwa"), ""},
        {column("cl", "nazwa"), ""},
        {column("t", "nazwa"), ""},
        {column("p", s.measurements.key), ""},
        {column("p", "data_pomiaru"), ""},
        {column("m", "wysokosc"), ""},
        {column("p", "pole_powierzchni_probki"), "NULL"},
        {column("r", "fotele_z_ludzmi"), "0"},
        {column("r", "alpha_w"), "NULL"},
        {column("r", "alpha_w_ksztalt"), "NULL"},
        {column("k", "klasa_pochlaniania"), "NULL"},
        {column("r", "dl_alpha"), "NULL"},
        {column("e", "klasa_ekranu"), "NULL"},
    };
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        columns.emplace_back(column("r", thirdOctaveColumn(band)), "");
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        columns.emplace_back(column("r", octaveColumn(octave)), "NULL");
    return columns;
}

Query detailsQuery(const ResultSchema& schema, ResultKind kind, const std::vector<std::uint64_t>& keys) {
    const Branch branch{kind, schema};
    Sql sql;
    sql << "SELECT ";
    bool first = true;
    for (const auto& [chamber, tube] : detailColumns(schema)) {
        sql << (first ? "" : ", ") << (branch.chamber() || tube.empty() ? chamber : tube);
        first = false;
    }
    from(sql, branch,
         JoinMaterial | JoinMeasurement | JoinProducer | JoinClient | JoinType | JoinClass | JoinScreenClass,
         Driving::Results, {});
    sql << " WHERE " << column("r", branch.results().key) << " IN (";
    sql.values(keys);
    sql << ")";
    return sql.take();
}

std::uint64_t keyOfText(const std::optional<std::string>& text) {
    std::uint64_t key = 0;
    const char* end = text ? text->data() + text->size() : nullptr;
    if (!text || text->empty() || std::from_chars(text->data(), end, key).ptr != end)
        throw DatabaseError("Baza danych zwróciła klucz wiersza, który nie jest liczbą");
    return key;
}

ResultRow readResultRow(ResultKind kind, const TextRow& row) {
    if (row.size() != leadingDetailColumns + acoustics::bandCount + acoustics::octaveCount)
        throw DatabaseError("Baza danych zwróciła wiersz wyniku o nieoczekiwanej liczbie kolumn");
    ResultRow result;
    result.kind = kind;
    result.resultId = keyOfText(row[0]);
    result.materialId = keyOfText(row[1]);
    result.material = row[2].value_or("");
    result.producer = row[3];
    result.client = row[4];
    result.materialType = row[5];
    result.measurementId = keyOfText(row[6]);
    if (row[7])
        result.measured = readServerDateTime(*row[7]);
    result.thickness = row[8];
    result.sampleArea = storedDecimal(row[9]);
    result.seatsOccupied = row[10].value_or("0") == "1";
    result.alphaW = storedDecimal(row[11]);
    result.shapeIndicators = row[12].value_or("");
    result.absorptionClass = row[13];
    result.dlAlpha = storedDecimal(row[14]);
    result.dlAlphaCategory = row[15];
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        result.bands[band] = storedDecimal(row[leadingDetailColumns + band]);
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        result.octaves[octave] = storedDecimal(row[leadingDetailColumns + acoustics::bandCount + octave]);
    return result;
}

Query materialTypeCountQuery(const ResultSchema& schema, const std::string& name) {
    Sql sql;
    sql << "SELECT COUNT(*) FROM " << table(schema.types, "t") << " WHERE " << column("t", "nazwa") << " = ";
    sql.value(name);
    return sql.take();
}

Query materialTypesQuery(const ResultSchema& schema) {
    Sql sql;
    sql << "SELECT " << column("t", "nazwa") << " FROM " << table(schema.types, "t") << " ORDER BY "
        << column("t", "nazwa");
    return sql.take();
}

} // namespace sonavel::results
