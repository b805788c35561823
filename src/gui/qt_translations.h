#pragma once

class QApplication;

namespace sonavel {

// Qt's own dialog texts (file chooser, standard buttons) in Polish, as the operators read them.
// Without the translation files installed the dialogs simply stay in English.
void installPolishQtTranslations(QApplication& app);

} // namespace sonavel
