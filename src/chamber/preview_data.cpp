/*
 * Builds the absorption-area matrix for every pairing of empty-chamber and sample measurements,
 * and moves it with its group name to and from the JSON text of a preview file. absorptionMatrix
 * fills the A of a PreviewData. previewFileText and writePreviewFile turn it into text and a file.
 * readPreviewFile rebuilds it and checks its shape, turning every read or shape problem into a
 * StageError.
 */
#include "chamber/preview_data.h"

#include "platform/files.h"
#include "platform/stage_end.h"

#include <nlohmann/json.hpp>

namespace sonavel::reverb_chamber {
using nlohmann::json;

// Row order follows `empty` and entry order follows `samples`, so A[i][j] pairs empty measurement
// i with sample j; for example, 2 empty and 3 sample measurements give 2 rows of 3 entries, and no
// empty measurements give an empty matrix.
AbsorptionMatrix absorptionMatrix(const std::vector<ChamberMeasurement>& empty,
                                  const std::vector<ChamberMeasurement>& samples) {
    AbsorptionMatrix A;
    A.reserve(empty.size());
    for (const ChamberMeasurement& e : empty) {
        auto& row = A.emplace_back();
        row.reserve(samples.size());
        for (const ChamberMeasurement& s : samples)
            row.push_back(calculateA(e, s));
    }
    return A;
}

std::string previewLineLabel(std::size_t i, std::size_t j) {
    return "pusta" + std::to_string(i + 1) + ", probka" + std::to_string(j + 1);
}

std::string previewFileText(const PreviewData& data) {
    return json{{"group", data.group}, {"A", data.A}}.dump();
}

void writePreviewFile(const std::filesystem::path& path, const PreviewData& data) {
    writeFileAtomic(path, previewFileText(data));
}

PreviewData readPreviewFile(const std::filesystem::path& path) {
    // Every shape error is prefixed with the file's path, so the operator can tell which preview
    // file was at fault.
    const auto fail = [&](const std::string& why) -> StageError {
        return StageError("plik podglądu " + path.string() + ": " + why);
    };
    json document;
    try {
        document = json::parse(readFileBytes(path));
    } catch (const FileError& error) {
        throw StageError(error.what());
    } catch (const json::exception& error) {
        throw fail(std::string("to nie jest poprawny JSON: ") + error.what());
    }
    if (!document.is_object() || !document.contains("group") || !document["group"].is_string() ||
        !document.contains("A") || !document["A"].is_array())
        throw fail("oczekiwano obiektu {\"group\": tekst, \"A\": macierz}");
    // An "A" with no rows gives an empty matrix, and rows of different lengths are taken as they
    // are.
    PreviewData data{document["group"].get<std::string>(), {}};
    for (const json& row : document["A"]) {
        if (!row.is_array())
            throw fail("wiersz macierzy nie jest listą");
        auto& values = data.A.emplace_back();
        for (const json& entry : row) {
            // Each entry must hold exactly bandCount values, because they are copied by index into
            // a fixed set of bands.
            if (!entry.is_array() || entry.size() != acoustics::bandCount)
                throw fail("pozycja macierzy nie jest listą " + std::to_string(acoustics::bandCount) +
                           " liczb");
            auto& bands = values.emplace_back();
            for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
                if (!entry[band].is_number())
                    throw fail("wartość " + entry[band].dump() + " nie jest liczbą");
                bands[band] = entry[band].get<double>();
            }
        }
    }
    return data;
}

} // namespace sonavel::reverb_chamber
