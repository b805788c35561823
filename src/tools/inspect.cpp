// sonavel-inspect: shows what the program reads from a workbook, so that an operator can answer
// "why is this field empty in my report?" without guessing.
#include "helpers/loaders_and_exporters.h"
#include "platform/workbook/workbook.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string line(const json& object) {
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string textOf(const sonavel::Cell& cell, sonavel::DateSystem system) {
    try {
        return sonavel::cellText(cell, system);
    } catch (const sonavel::WorkbookError& error) {
        return std::string("(") + error.what() + ")";
    }
}

int inspect(const std::filesystem::path& file) {
    const sonavel::Workbook book = sonavel::openWorkbook(file);
    std::cout << line({{"file", file.string()},
                       {"dateSystem", book.dateSystem() == sonavel::DateSystem::Base1904 ? 1904 : 1900}})
              << '\n';
    for (const sonavel::Sheet& sheet : book.sheets()) {
        std::cout << line({{"sheet", sheet.name()}, {"rows", sheet.rows()}, {"cols", sheet.cols()}}) << '\n';
        for (const sonavel::PlacedCell& placed : sheet.cells())
            std::cout << line({{"sheet", sheet.name()},
                               {"row", placed.row},
                               {"col", placed.col},
                               {"type", sonavel::cellTypeName(placed.cell.type)},
                               {"text", textOf(placed.cell, book.dateSystem())}})
                      << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]) == "--help") {
        std::cerr
            << "Użycie: sonavel-inspect PLIK\n"
               "Wypisuje obszar użyty każdego arkusza i każdą niepustą komórkę skoroszytu (.xls, .xlsx, "
               ".xlsm) jako wiersze JSON.\n";
        return 2;
    }
    try {
        return inspect(argv[1]);
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "sonavel-inspect: " << error.what() << '\n';
        return 1;
    }
}
