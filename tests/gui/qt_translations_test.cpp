/*
 * Installs the Polish Qt translations on the running application and checks that Qt's own dialog
 * texts, as the file dialog shows them, then come out in Polish.
 */
#include "gui/qt_translations.h"

#include <QApplication>
#include <QFileDialog>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(QtTranslations, QtsOwnDialogTextsArePolish) {
    installPolishQtTranslations(*qApp);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Anuluj");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:").toStdString(), "Nazwa &pliku:");
}

} // namespace
} // namespace sonavel
