/*
 * Checks how loadSampleResults reads a tube export workbook. It finds each sample's name in the
 * "Absorption Coefficient" sheet with search_spreadsheet, then reads its band frequencies and
 * absorption. Impedance comes from an "Impedance Ratio" block when that sheet exists. Photo
 * choosers come next, then one confirmation window per sample. The fixture runs each test in a
 * temporary folder whose lastPath.txt sets the photo start folder, and it installs
 * RecordingDialogs. Dialog answers are queued per test, and an unqueued question throws. Calls
 * passing true never open a photo chooser.
 */
#include "platform/stage_end.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"
#include "tube/sample_loading.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

fs::path fixture(const std::string& name) {
    return fs::path(SONAVEL_FIXTURES_DIR) / "tube" / name;
}

// "0.13" for 13: the two-decimal text of n / 100 written out from integers.
std::string hundredths(int n) {
    // hundredths(13): "113" without its first character is "13", giving "0.13". hundredths(205)
    // gives "2" and "05", so "2.05".
    const std::string cents = std::to_string(100 + n % 100).substr(1);
    return std::to_string(n / 100) + "." + cents;
}

// thousandths(-1, 2, 7) gives "-2.007". Adding 1000 pads n to three digits, which holds for n from
// 0 to 999.
std::string thousandths(int sign, int whole, int n) {
    return std::string(sign < 0 ? "-" : "") + std::to_string(whole) + "." +
           std::to_string(1000 + n).substr(1);
}

// Frequencies of the loader export name their rows (1000 + row) except two rounding rows.
std::string frequencyOfRow(std::size_t row) {
    if (row == 12)
        return "100"; // 99.6
    if (row == 13)
        return "126"; // 125.89
    return std::to_string(1000 + row);
}

// Runs each test in a folder of its own holding the photo start folder in lastPath.txt.
class SampleLoading : public testing::Test {
protected:
    void SetUp() override {
        // The old directory is saved before switching, so TearDown can return to it.
        previous_ = fs::current_path();
        fs::current_path(folder_.path());
        std::ofstream("lastPath.txt", std::ios::binary) << "/zdjęcia/sesja 7";
        // installRecordingDialogs returns the installed object, and the tests queue answers on it
        // and read its records.
        dialogs_ = &test::installRecordingDialogs();
    }
    void TearDown() override {
        // Dialogs are removed before the directory is restored, and the folder member is destroyed
        // after TearDown. The working directory has therefore left the folder before the folder
        // goes away.
        installDialogs(nullptr);
        fs::current_path(previous_);
    }

    // Every sample confirmed by closing its window.
    void closeAllConfirmations(std::size_t count) {
        // A nullopt answer acts as a closed window, and the sample keeps the proposed texts.
        for (std::size_t i = 0; i < count; ++i)
            dialogs_->confirmAnswers.push_back(std::nullopt);
    }

    test::RecordingDialogs* dialogs_ = nullptr;

private:
    fs::path previous_;
    const test::TempFolder folder_;
};

TEST_F(SampleLoading, SearchTakesTheFirstTextMatchInRowsOneToSeventyOne) {
    const Workbook book = openWorkbook(fixture("export_loader.xls"));
    const Sheet& sheet = book.sheet("Absorption Coefficient");
    struct Case {
        std::string text;
        std::optional<CellPosition> expected;
    };
    // The search is case-sensitive ("wełna50" misses), and a number cell never matches a search
    // text.
    const Case cases[] = {
        {"Wełna50", CellPosition{2, 1}},  // the header row itself is never searched
        {"Blisko", CellPosition{71, 11}}, // the last row searched
        {"Daleko", std::nullopt},         // row 72 lies beyond the search
        {"1025", std::nullopt},           // A26 holds the number 1025, and a number never equals a text
        {"Large", CellPosition{3, 1}},    {"wełna50", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_spreadsheet(sheet, c.text), c.expected) << c.text;
}

TEST_F(SampleLoading, ReadsNamesRangesAndBandTextsOfEverySample) {
    // Six samples, six closed windows, so name_en equals name and all proposals stand.
    closeAllConfirmations(6);
    const Workbook book = openWorkbook(fixture("export_loader.xls"));
    testing::internal::CaptureStdout();
    const auto samples = loadSampleResults(book, true);
    const std::string log = testing::internal::GetCapturedStdout();

    struct Expected {
        std::string basename, name, thickness, tubeSize;
        std::size_t nameRow, column, firstRow, rows;
    };
    // The name and thickness split is shown by the rows. "Wełna 12.5" gives "Wełna 12." and "5",
    // "25" gives "2" and "5", and a name with no trailing digit gets "-".
    const Expected expected[] = {
        {"Wełna50", "Wełna", "50", "Large", 2, 1, 12, 16},
        {"Wełna 50", "Wełna ", "50", "Small", 2, 3, 22, 12},
        {"Próbka A", "Próbka A", "-", "Combined", 2, 5, 12, 22},
        {"Wełna 12.5", "Wełna 12.", "5", "Large and Small tube", 2, 7, 12, 16},
        {"25", "2", "5", "Combined tube", 2, 9, 12, 22},
        {"Blisko", "Blisko", "-", "Combined", 71, 11, 81, 22},
    };
    ASSERT_EQ(samples.size(), std::size(expected));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.basename);
        EXPECT_EQ(s.basename, e.basename);
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.name_en, e.name);
        EXPECT_EQ(s.thickness, e.thickness);
        EXPECT_EQ(s.tube_size, e.tubeSize);
        EXPECT_EQ(s.excel_coordinates, (CellPosition{e.nameRow, e.column}));
        EXPECT_EQ(s.image, "");
        ASSERT_EQ(s.frequency.size(), e.rows);
        ASSERT_EQ(s.absorption.size(), e.rows);
        for (std::size_t j = 0; j < e.rows; ++j) {
            const std::size_t row = e.firstRow + j;
            EXPECT_EQ(s.frequency[j], frequencyOfRow(row)) << "row " << row;
            // Rows 12 to 15 of the first sample hold special cells checked below. Every other cell
            // holds (row + column) / 100, so row 16 in column 1 reads "0.17".
            if (i != 0 || row > 15) {
                EXPECT_EQ(s.absorption[j], hundredths(static_cast<int>(row + e.column))) << "row " << row;
            }
        }
    }
    // -0.03 is clamped, 0.456 rounds up, 1 keeps two decimals, "0.25" in a text cell is a number.
    EXPECT_THAT(std::vector(samples[0].absorption.begin(), samples[0].absorption.begin() + 4),
                ElementsAre("0.00", "0.46", "1.00", "0.25"));

    // The loader prints sample names and the impedance sheet name to stdout.
    EXPECT_THAT(log, HasSubstr("Próbka A"));
    EXPECT_THAT(log, HasSubstr("Impedance Ratio"));
    EXPECT_THAT(log, HasSubstr("Blisko"));
}

TEST_F(SampleLoading, ImpedanceComesFromTheSamplesOwnBlockInImpedanceRatio) {
    closeAllConfirmations(6);
    const Workbook book = openWorkbook(fixture("export_loader.xls"));
    testing::internal::CaptureStdout();
    const auto samples = loadSampleResults(book, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(samples.size(), 6u);

    struct Expected {
        std::optional<CellPosition> at;
        std::size_t firstRow, rows;
    };
    // The third and last samples have no impedance block, so their position is nullopt and they
    // have no values.
    const Expected expected[] = {
        {CellPosition{5, 2}, 15, 16}, {CellPosition{5, 4}, 25, 12},  {std::nullopt, 0, 0},
        {CellPosition{3, 7}, 13, 16}, {CellPosition{4, 10}, 14, 22}, {std::nullopt, 0, 0},
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        SCOPED_TRACE(s.basename);
        EXPECT_EQ(s.excel_coordinates_impedance, expected[i].at);
        ASSERT_EQ(s.impedance.size(), expected[i].rows);
        for (std::size_t j = 0; j < s.impedance.size(); ++j) {
            const int row = static_cast<int>(expected[i].firstRow + j);
            // The first value of the first sample is checked separately below.
            if (i == 0 && j == 0)
                continue;
            // In each block the real part reads 1.row and the imaginary part reads -2.row, with
            // the row in thousandths.
            EXPECT_EQ(s.impedance[j].first, thousandths(1, 1, row));
            EXPECT_EQ(s.impedance[j].second, thousandths(-1, 2, row));
        }
    }
    // Impedance parts keep their sign, also when they round to zero.
    EXPECT_EQ(samples[0].impedance[0], (std::pair<std::string, std::string>{"-0.000", "-5.678"}));
}

TEST_F(SampleLoading, PhotosAreDealtOutOverSeveralChoosersAndSurplusPhotosIgnored) {
    // Real photos: each one handed to a sample is decoded when chosen.
    fs::create_directories("f");
    for (const char* name : {"a.jpg", "b b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
        fs::copy_file(fs::path(SONAVEL_FIXTURES_DIR) / "tex" / "sample.jpg", fs::path("f") / name);
    // The first chooser serves two samples and the second serves the other four. "f/g.jpg" does
    // not exist but is never handed out, so it is never decoded.
    dialogs_->photoAnswers = {{"f/a.jpg", "f/b b.jpg"},
                              {"f/c.jpg", "f/d.jpg", "f/e.jpg", "f/f.jpg", "f/g.jpg"}};
    closeAllConfirmations(6);
    const Workbook book = openWorkbook(fixture("export_loader.xls"));
    testing::internal::CaptureStdout();
    const auto samples = loadSampleResults(book);
    testing::internal::GetCapturedStdout();

    std::vector<std::string> images;
    for (const auto& s : samples)
        images.push_back(s.image);
    EXPECT_THAT(images, ElementsAre("f/a.jpg", "f/b b.jpg", "f/c.jpg", "f/d.jpg", "f/e.jpg", "f/f.jpg"));

    ASSERT_EQ(dialogs_->photoRequests.size(), 2u);
    const FileRequest& second = dialogs_->photoRequests[1];
    // A chooser's title, filter label and start folder belong to the first sample still without a
    // photo; here that is the third, Próbka A.
    EXPECT_EQ(second.title, "Zdjecie próbki:Próbka A");
    EXPECT_EQ(second.filter.label, "Zdjecie próbki:Próbka A");
    EXPECT_EQ(second.filter.pattern, "*.jpg");
    EXPECT_EQ(second.startFolder, "/zdjęcia/sesja 7");
    EXPECT_EQ(dialogs_->photoRequests[0].title, "Zdjecie próbki:Wełna50");
    // All choosers first, then one confirmation window per sample.
    EXPECT_THAT(dialogs_->order, ElementsAre("photos", "photos", "confirm", "confirm", "confirm", "confirm",
                                             "confirm", "confirm"));
}

TEST_F(SampleLoading, ConfirmedTextsAreStoredAsTypedAndClosedWindowsKeepTheProposal) {
    // The first answer is stored exactly as typed, spaces, tab and empty thickness included. The
    // second closes its window, so the proposal stands.
    dialogs_->confirmAnswers = {MeasurementTexts{" Wełna szklana ", "Glass wool\t", ""}, std::nullopt};
    const Workbook book = openWorkbook(fixture("export_no_impedance.xls"));
    const auto samples = loadSampleResults(book, true);

    ASSERT_EQ(samples.size(), 2u);
    // Each proposal is name, English name and thickness.
    EXPECT_THAT(dialogs_->confirmProposals, ElementsAre(MeasurementTexts{"Pianka", "Pianka", "10"},
                                                        MeasurementTexts{"Filc", "Filc", "20"}));
    EXPECT_EQ(samples[0].name, " Wełna szklana ");
    EXPECT_EQ(samples[0].name_en, "Glass wool\t");
    EXPECT_EQ(samples[0].thickness, "");
    EXPECT_EQ(samples[1].name, "Filc");
    EXPECT_EQ(samples[1].thickness, "20");
    EXPECT_TRUE(dialogs_->photoRequests.empty());
    // Without an "Impedance Ratio" sheet no sample has impedance data.
    EXPECT_TRUE(samples[0].impedance.empty());
    EXPECT_TRUE(samples[1].impedance.empty());
    EXPECT_EQ(samples[1].absorption.size(), 12u);
}

TEST_F(SampleLoading, APhotoThatIsNoJpegEndsTheStageBeforeAnyConfirmation) {
    fs::create_directories("f");
    fs::copy_file(fs::path(SONAVEL_FIXTURES_DIR) / "tex" / "sample.jpg", "f/a.jpg");
    // The second photo fails decoding, so the stage ends while only the chooser has been shown.
    std::ofstream("f/b.jpg", std::ios::binary) << "not a photo";
    dialogs_->photoAnswers = {{"f/a.jpg", "f/b.jpg"}};
    try {
        loadSampleResults(openWorkbook(fixture("export_no_impedance.xls")));
        ADD_FAILURE() << "a text file passed as a photo";
    } catch (const StageError& error) {
        // The error names the offending file.
        EXPECT_THAT(error.what(), HasSubstr("f/b.jpg"));
        EXPECT_THAT(error.what(), HasSubstr("nie jest plikiem JPEG"));
    }
    EXPECT_THAT(dialogs_->order, ElementsAre("photos"));
}

TEST_F(SampleLoading, CancelledPhotoChooserEndsTheStageQuietly) {
    // An empty selection counts as cancelling: StageEnded is thrown, nothing is printed and no
    // confirmation opens.
    dialogs_->photoAnswers = {{}};
    const Workbook book = openWorkbook(fixture("export_no_impedance.xls"));
    testing::internal::CaptureStdout();
    EXPECT_THROW(loadSampleResults(book), StageEnded);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(dialogs_->confirmProposals.empty());
}

TEST_F(SampleLoading, EmptyHeaderRowGivesNoSampleAndNoWindow) {
    const Workbook book = openWorkbook(fixture("export_empty_header.xls"));
    EXPECT_TRUE(loadSampleResults(book).empty());
    // An empty header row gives no sample, so no window of any kind opens.
    EXPECT_TRUE(dialogs_->order.empty());
}

TEST_F(SampleLoading, NumbersInTheHeaderRowGiveNoSampleUnlessTheSearchFindsThem) {
    closeAllConfirmations(2);
    const auto samples = loadSampleResults(openWorkbook(fixture("export_header_numbers.xls")), true);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].basename, "Pianka10");
    EXPECT_EQ(samples[1].basename, "Filc20");
}

TEST_F(SampleLoading, MalformedExportsEndTheStageNamingFileAndPlace) {
    struct Case {
        std::string file;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"export_no_absorption.xls", {"export_no_absorption.xls", "Absorption Coefficient"}},
        {"export_block_past_end.xls",
         {"export_block_past_end.xls", "Krótki30", "A28", "poza koniec arkusza"}},
        {"export_tube_size_number.xls", {"export_tube_size_number.xls", "Filc20", "D4", "2.5"}},
        {"export_tube_size_unknown.xls", {"export_tube_size_unknown.xls", "Filc20", "\"Medium\"", "D4"}},
        {"export_comma_in_cell.xls", {"export_comma_in_cell.xls", "Absorption Coefficient", "D26", "0,45"}},
        {"export_header_number_found.xls", {"export_header_number_found.xls", "G1", "liczbę 100.0"}},
        {"not_a_workbook.xls", {"not_a_workbook.xls"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            // The workbook is opened inside try because not_a_workbook.xls already fails on
            // opening.
            const Workbook book = openWorkbook(fixture(c.file));
            loadSampleResults(book, true);
            ADD_FAILURE() << "loading did not fail";
        } catch (const StageEnded&) {
            ADD_FAILURE() << "ended quietly instead of reporting an error";
        } catch (const std::exception& error) {
            for (const auto& mention : c.mentions)
                EXPECT_THAT(error.what(), HasSubstr(mention));
        }
        // The order record is shared by all cases, so it staying empty shows no case opened a
        // window.
        EXPECT_TRUE(dialogs_->order.empty());
    }
}

TEST(NumberTexts, PrintfFormatsWithoutTheLocale) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    // The results match C-locale printf rounding of the stored binary value. 0.5 rounds to "0" and
    // 0.125 to "0.12", and -0.0004 keeps its sign as "-0.000".
    const Case cases[] = {
        {125.89, 0, "126"},   {99.6, 0, "100"},   {0.5, 0, "0"},          {0.456, 2, "0.46"},
        {1, 2, "1.00"},       {0.125, 2, "0.12"}, {-0.0004, 3, "-0.000"}, {-5.678, 3, "-5.678"},
        {1.0005, 3, "1.000"}, // 1.0005 is stored just below the half
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedText(c.value, c.decimals), c.text) << c.value;
}

} // namespace
} // namespace sonavel
