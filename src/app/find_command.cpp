/*
 * Runs the command-line result search. It parses the arguments, plans and counts a search over the
 * database, then pages through the matches and prints each as a JSON line. Along the way it can
 * gather CSV text and rows for a comparison sheet. Status messages go to standard error and
 * results to standard output. Filter errors give status 2 with the usage text; stage and file
 * errors give status 1.
 */
#include "app/find_command.h"

#include "core/lab_profile.h"
#include "db/connection.h"
#include "db/database_error.h"
#include "platform/files.h"
#include "results/comparison_sheet.h"
#include "results/find_arguments.h"
#include "results/result_files.h"
#include "results/result_search.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace sonavel {
namespace {

using namespace results;

// Results read from the database at a time.
constexpr std::size_t findPage = 1000;

// Prefixes each status line with the command name and flushes it at once.
void tell(const std::string& text) {
    std::fprintf(stderr, "sonavel --find: %s\n", text.c_str());
    std::fflush(stderr);
}

// Writes the line by its size rather than as a C string, followed by a line feed.
void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void writeSheet(const std::vector<ResultRow>& rows, std::size_t printed, const FindArguments& arguments) {
    if (rows.empty()) {
        tell("arkusza porównawczego nie utworzono: żaden wynik nie pasuje");
        return;
    }
    std::vector<std::string> warnings;
    const LabProfile profile = sheetLabProfile(warnings);
    for (const std::string& warning : warnings)
        tell(warning);
    writeComparisonSheet(rows, profile, {arguments.english, false}, *arguments.sheet);
    std::string done = "arkusz porównawczy zapisano: " + arguments.sheet->string();
    // Sheet rows stop at sheetCapacity while printing continues, so a larger printed count means
    // the sheet holds only the first rows.
    if (printed > rows.size())
        done += " (pierwsze " + std::to_string(rows.size()) + " z " + std::to_string(printed) +
                " wyników: więcej arkusz nie mieści)";
    tell(done);
}

int search(const FindArguments& arguments) {
    Connection connection(databaseSettings());
    ResultSearch search(connection);
    const SearchPlan plan = search.plan(arguments.filter, defaultOrder(arguments.filter));
    for (const std::string& note : plan.notes)
        tell(note);
    const ResultCount count = search.count(plan);
    // Without a limit, the largest size_t makes wanted equal the total; a limit of 0 prints
    // nothing.
    const std::size_t wanted =
        std::min(count.total(), arguments.limit.value_or(std::numeric_limits<std::size_t>::max()));
    std::string csv = resultsCsvHeader();
    std::vector<ResultRow> sheetRows;
    std::size_t printed = 0;
    while (printed < wanted) {
        // Fetches at most findPage rows per query, starting after those already printed; with 2500
        // wanted, pages start at 0, 1000 and 2000, and the last holds 500 rows.
        const std::vector<ResultRow> rows = search.page(plan, printed, std::min(findPage, wanted - printed));
        // An empty page ends the loop early when the database yields fewer rows than the count
        // promised.
        if (rows.empty())
            break;
        for (const ResultRow& row : rows) {
            print(resultJson(row));
            if (arguments.csv)
                csv += resultCsvLine(row);
            if (arguments.sheet && sheetRows.size() < sheetCapacity)
                sheetRows.push_back(row);
        }
        printed += rows.size();
    }
    // Results are flushed before the summary on standard error.
    std::fflush(stdout);
    tell("pasujące wyniki: " + std::to_string(count.total()) + " (komora pogłosowa " +
         std::to_string(count.chamber) + ", rura impedancyjna " + std::to_string(count.tube) +
         "), wypisane: " + std::to_string(printed));
    if (arguments.csv) {
        // The CSV file is written only after every page has been read.
        writeTextAtomic(*arguments.csv, csv);
        tell("plik CSV zapisano: " + arguments.csv->string());
    }
    if (arguments.sheet)
        writeSheet(sheetRows, printed, arguments);
    return 0;
}

} // namespace

int runFindCommand(const std::vector<std::string>& arguments) {
    try {
        // Exceptions of other types are not caught here and leave the function.
        return search(parseFindArguments(arguments));
    } catch (const FilterError& error) {
        tell(error.what());
        std::fprintf(stderr, "%s\n", findUsage().c_str());
        return 2;
    } catch (const StageError& error) {
        tell(std::string("błąd: ") + error.what());
    } catch (const FileError& error) {
        tell(std::string("błąd: ") + error.what());
    }
    return 1;
}

} // namespace sonavel
