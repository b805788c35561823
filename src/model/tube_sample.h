#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonavel {

// Zero-based position of a cell in a sheet.
struct CellPosition {
    std::size_t row = 0;
    std::size_t column = 0;

    bool operator==(const CellPosition&) const = default;
};

// One impedance tube sample. Every value is kept as the text that goes into the TeX files and the
// database, so what the operator sees on the card is exactly what gets filed.
struct measurement {
    std::string name;                    // Polish name: proposed from the basename, then as confirmed
    std::string name_en;                 // English name: proposed equal to `name`, then as confirmed
    std::string thickness = "-";         // total thickness in mm; "-" when none was given
    std::vector<std::string> frequency;  // band frequency per used data row, "%.0f"
    std::vector<std::string> absorption; // absorption coefficient per used data row, never negative, "%.2f"
    std::vector<std::pair<std::string, std::string>> impedance; // real and imaginary part, "%.3f" each
    std::string image;                                       // photo path exactly as the chooser returned it
    std::string tube_size;                                   // the tube size cell as read
    std::optional<CellPosition> excel_coordinates;           // name cell in "Absorption Coefficient"
    std::optional<CellPosition> excel_coordinates_impedance; // name cell in "Impedance Ratio"
    std::string basename; // the name exactly as in the header row; card file names are built from it
    // The bands whose measured coefficient was below zero and shows as 0.00, by their frequency texts:
    // a card says so rather than pass a clamped value off as a measured one.
    std::vector<std::string> negative_absorption;

    bool operator==(const measurement&) const = default;
};

} // namespace sonavel
