#pragma once

// The files of a chamber job: the series folders stage 1 reads, and what it leaves in the job folder
// for the later stages, which look for them under the same names.
namespace sonavel::reverb_chamber {

// The measurement groups of a series folder: the empty chamber, the chamber with the sample and,
// for seating measured occupied, with the sample and people.
inline constexpr const char* emptyGroup = "pusta";
inline constexpr const char* sampleGroup = "probka";
inline constexpr const char* peopleGroup = "probkaLudzie";

// What one chosen pair leaves in the job folder. The workbook is a copy of the template of the same
// name in the resource folder's excel/, whose input map lies beside it.
struct PairFiles {
    const char* workbook;
    const char* emptyTimes;
    const char* sampleTimes;
    const char* climate;
};

inline constexpr PairFiles samplePair{"resultsSheet.xlsm", "pusta.txt", "probka.txt", "dane.txt"};
inline constexpr PairFiles peoplePair{"resultsSheetLudzie.xlsm", "pustaLudzie.txt", "probkaLudzie.txt",
                                      "daneLudzie.txt"};

// The resource folder's folder of the workbook templates.
inline constexpr const char* templateFolder = "excel";

} // namespace sonavel::reverb_chamber
