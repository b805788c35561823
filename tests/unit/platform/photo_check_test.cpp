// Photos are decoded whole when chosen; what the engine could not use is named at once.

#include "platform/files.h"
#include "platform/photo_check.h"
#include "platform/stage_end.h"
#include "support/temp_folder.h"

#include <QImage>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const fs::path realPhoto =
    fs::path(SONAVEL_SOURCE_DIR) / "examples" / "impedance-tube" / "zdjecia" / "zdjęcie wełna.jpg";

class PhotoCheck : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder_); }

    const test::TempFolder temp_;
    // Every character that operators' folders and file names hold and TeX would trip over.
    const fs::path folder_ = temp_.path() / "zdjęcia {a} 50% #1 _x ~y &z";
};

TEST_F(PhotoCheck, AWholeJpegPassesWhateverItsPath) {
    const fs::path photo = folder_ / "próbka {1} & 100% ~ #2_.jpg";
    fs::copy_file(realPhoto, photo);
    EXPECT_NO_THROW(checkPhoto(photo));
}

TEST_F(PhotoCheck, AnythingTheEngineCouldNotUseIsNamedWithWhatIsWrong) {
    const std::string jpeg = readFileBytes(realPhoto);
    struct Case {
        std::string file;
        std::string content; // not written for the missing photo
        std::string why;
    };
    const std::vector<Case> cases{
        {"brak.jpg", "", "nie istnieje"},
        {"puste.jpg", "", "jest puste"},
        {"notatka.jpg", "to nie jest zdjęcie\n", "nie jest plikiem JPEG"},
        {"ucięte.jpg", jpeg.substr(0, jpeg.size() / 2), "niepełne lub uszkodzone"},
        {"tylko nagłówek.jpg", jpeg.substr(0, 200), "uszkodzone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path photo = folder_ / c.file;
        if (c.file != "brak.jpg")
            writeFileAtomic(photo, c.content);
        try {
            checkPhoto(photo);
            ADD_FAILURE() << "accepted";
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(photo.string()));
            EXPECT_THAT(error.what(), HasSubstr(c.why));
        }
    }
}

TEST_F(PhotoCheck, AnotherImageFormatIsNamed) {
    const fs::path photo = folder_ / "zdjęcie.jpg";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(QString::fromStdString(photo.string()), "PNG"));
    try {
        checkPhoto(photo);
        ADD_FAILURE() << "a PNG passed as a JPEG";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("nie jest plikiem JPEG, lecz plikiem PNG"));
    }
}

} // namespace
} // namespace sonavel
