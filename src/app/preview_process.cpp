/*
 * Runs the chamber's preview process: it reads the preview data file and then either shows the
 * absorption-area chart or, in a scripted run, renders it off screen into a PNG file. The display
 * is prepared before QApplication exists, and the whole body runs inside runStage. As a result, a
 * StageError from reading the file, from a bad group name or from a failed save ends as an error
 * report with status 1.
 */
#include "app/preview_process.h"

#include "gui/absorption_preview_window.h"
#include "gui/display.h"
#include "gui/qt_translations.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <QApplication>
#include <QPixmap>
#include <QSaveFile>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace sonavel {
namespace {

// The group names a picture file, so it may hold nothing that leads elsewhere.
void checkGroupName(const std::string& group) {
    // Only ASCII letters, digits, underscore and hyphen pass, so groups such as "a/b" or ".."
    // cannot place the picture outside the folder; an empty group fails too.
    const bool plain = !group.empty() && std::all_of(group.begin(), group.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
    if (!plain)
        throw StageError("niedozwolona nazwa grupy pomiarów w pliku podglądu: \"" + group + "\"");
}

void savePicture(const reverb_chamber::PreviewData& data, const std::filesystem::path& folder) {
    checkGroupName(data.group);
    AbsorptionPreviewWindow window(data);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // The legend takes its place once the chart has laid itself out (a queued call).
    QCoreApplication::processEvents();
    // It takes two passes: the first lays out the chart, and the second runs the legend placement
    // that the first one queued.
    QCoreApplication::processEvents();
    const std::filesystem::path file = folder / previewPictureName(data.group);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // grab or save leaves no half-written picture behind.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) || !window.grab().save(&out, "PNG") || !out.commit())
        throw StageError("nie można zapisać obrazu podglądu " + file.string() + ": " +
                         out.errorString().toStdString());
}

} // namespace

std::string previewPictureName(const std::string& group) {
    return "podglad_" + group + ".png";
}

int runPreviewProcess(int& argc, char** argv, const std::string& previewFile) {
    const bool scripted = environmentSet("SONAVEL_ANSWERS");
    if (!prepareDisplay(scripted, "podglądu nie można pokazać"))
        return 1;
    QApplication app(argc, argv);
    installPolishQtTranslations(app);
    return runStage([&] {
        const reverb_chamber::PreviewData data = reverb_chamber::readPreviewFile(previewFile);
        if (!scripted) {
            plotData(data);
            return;
        }
        // When SONAVEL_PREVIEW_DIR is unset or empty, no picture is written and no error is
        // raised; the data file has still been read and checked above.
        if (const char* folder = std::getenv("SONAVEL_PREVIEW_DIR"); folder != nullptr && *folder != '\0')
            savePicture(data, folder);
    });
}

} // namespace sonavel
