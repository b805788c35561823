/*
 * Loads Qt's own Polish qtbase translation from Qt's translations directory and installs it,
 * giving ownership to the application. If loading fails, nothing is installed.
 */
#include "gui/qt_translations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace sonavel {

void installPolishQtTranslations(QApplication& app) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QApplication::installTranslator(translator.get());
    translator.release()->setParent(&app);
}

} // namespace sonavel
