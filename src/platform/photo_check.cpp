/*
 * Checks a chosen photo before any typesetting, in increasing cost: file status, a non-zero size,
 * the format as sniffed from the content, then a full decode. Every refusal goes through refuse,
 * which throws a StageError in Polish naming the photo and asking for another JPEG. The
 * DecoderWarnings object is created just before read() and destroyed after the checks. Its
 * constructor installs a Qt message handler and its destructor restores the previous one, so only
 * warnings raised during decoding are collected.
 */
#include "platform/photo_check.h"

#include "platform/stage_end.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <QtGlobal>
#include <string>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Qt's JPEG reader fills a picture that ends too early with grey and only warns ("Premature end of
// JPEG file"); while a photo is decoded, such warnings are collected here instead of going to the
// console, and they make the photo unusable.
class DecoderWarnings {
public:
    // The handler is a plain function, so it reaches the collecting instance through the static
    // pointer returned by active(); the constructor sets that pointer and the destructor clears
    // it.
    DecoderWarnings() : previous_(qInstallMessageHandler(&DecoderWarnings::collect)) { active() = this; }
    ~DecoderWarnings() {
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    const std::string& first() const { return first_; }

private:
    static DecoderWarnings*& active() {
        static DecoderWarnings* current = nullptr;
        return current;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        DecoderWarnings* self = active();
        // Debug and info messages are ignored, and only the first warning or error is kept, so the
        // reason shown is the decoder's earliest complaint.
        if (self != nullptr && type != QtDebugMsg && type != QtInfoMsg && self->first_.empty())
            self->first_ = message.trimmed().toStdString();
    }

    QtMessageHandler previous_;
    std::string first_;
};

[[noreturn]] void refuse(const fs::path& photo, const std::string& what) {
    throw StageError("zdjęcie " + photo.string() + " " + what +
                     "; wybierz inne zdjęcie (plik JPEG) i uruchom etap ponownie");
}

} // namespace

void checkPhoto(const fs::path& photo) {
    std::error_code ec;
    // With an error_code, a path whose status cannot be read gives an unknown status rather than
    // an exception; exists() is false for it, so it is reported as missing.
    const fs::file_status status = fs::status(photo, ec);
    if (!fs::exists(status))
        refuse(photo, "nie istnieje");
    if (!fs::is_regular_file(status))
        refuse(photo, "nie jest plikiem");
    // On error file_size with an error_code returns the all-ones size, not zero, so only a file
    // that is truly empty is refused here.
    if (fs::file_size(photo, ec) == 0)
        refuse(photo, "jest puste (0 bajtów)");

    QImageReader reader(QString::fromStdString(photo.string()));
    // The format comes from the bytes, not the extension, so a PNG renamed to .jpg is refused as
    // "PNG".
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "jpeg") {
        if (format.isEmpty())
            refuse(photo, "nie jest plikiem JPEG");
        refuse(photo, "nie jest plikiem JPEG, lecz plikiem " + format.toUpper().toStdString());
    }
    // Created after the format check, so only messages from the decode itself are caught.
    DecoderWarnings warnings;
    const QImage image = reader.read();
    if (image.isNull())
        refuse(photo, "jest uszkodzone (" + reader.errorString().toStdString() + ")");
    if (!warnings.first().empty())
        refuse(photo, "jest niepełne lub uszkodzone (" + warnings.first() + ")");
}

} // namespace sonavel
