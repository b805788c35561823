#include "db/record_fills.h"
#include "platform/stage_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

using ::testing::HasSubstr;

MappingTable withEntry(const std::string& key, const std::string& value, const std::string& sheet = "DANE",
                       int row = 37, int column = 1) {
    return {{key, MappingEntry{sheet, row, column, key, value}}};
}

TEST(UploadValues, ABadDateOrAreaNamesTheKeyTheCellAndTheText) {
    try {
        measurementDate(withEntry("dataPomiaru", "31.02.18"));
        ADD_FAILURE() << "accepted";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("dataPomiaru"));
        EXPECT_THAT(error.what(), HasSubstr("\"DANE\", komórka B38"));
        EXPECT_THAT(error.what(), HasSubstr("\"31.02.18\""));
    }
    try {
        sampleArea(withEntry("polePowierzchniProbki", "", "DANE", 10));
        ADD_FAILURE() << "accepted";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("polePowierzchniProbki"));
        EXPECT_THAT(error.what(), HasSubstr("komórka B11"));
        EXPECT_THAT(error.what(), HasSubstr("\"\""));
    }
    EXPECT_EQ(sampleArea(withEntry("polePowierzchniProbki", "10,8")), 10.8);
    EXPECT_THROW(measurementDate({}), StageError);
}

} // namespace
} // namespace sonavel
