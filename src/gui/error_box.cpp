#include "gui/error_box.h"

#include <QMessageBox>

namespace sonavel {

void showErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Błąd etapu"), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("errorReport"));
    // Sample names and paths in the report may hold "<" or "&": never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The report names files and folders: the operator may want to copy them.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

} // namespace sonavel
