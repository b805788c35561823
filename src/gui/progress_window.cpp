/*
 * Keeps one progress window for the whole process and fills it in. showProgressWindow creates the
 * window on its first call, passes it the document name and the counts, shows it, and then handles
 * pending non-input events so that it paints. closeProgressWindow deletes the window. The window
 * is held in a function-local QPointer, so after deletion the pointer reads null and the next show
 * builds a new window. setProgress shortens the name to a fixed pixel width and keeps the full
 * text as a tooltip.
 */
#include "gui/progress_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace sonavel {
namespace {

// A QPointer clears itself when its window is destroyed, so isNull() tells showProgressWindow to
// create a new window.
QPointer<ProgressWindow>& processWindow() {
    static QPointer<ProgressWindow> window;
    return window;
}

// Pixel width given to elidedText; a longer text loses its middle.
constexpr int maximumDocumentWidth = 560;

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      document_(plainLabel(this)), count_(plainLabel(this)), bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Generowanie raportu"));
    document_->setObjectName(QStringLiteral("document"));
    count_->setObjectName(QStringLiteral("count"));
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(document_);
    layout->addWidget(count_);
    layout->addWidget(bar_);
    setMinimumWidth(420);
}

void ProgressWindow::setProgress(const QString& what, int done, int total) {
    // A sample name may run to hundreds of characters: the window keeps its size, the middle goes.
    const QString text = QStringLiteral("Składanie: %1").arg(what);
    document_->setText(document_->fontMetrics().elidedText(text, Qt::ElideMiddle, maximumDocumentWidth));
    document_->setToolTip(text);
    count_->setText(QStringLiteral("Gotowe: %1 z %2").arg(done).arg(total));
    // A total of zero or less gives the range 0 to 1 instead of an empty one. done is clamped into
    // that range, so done 5 of total 3 fills the bar and done -2 leaves it empty.
    bar_->setRange(0, std::max(total, 1));
    bar_->setValue(std::clamp(done, 0, std::max(total, 1)));
}

void showProgressWindow(const std::string& what, int done, int total) {
    QPointer<ProgressWindow>& window = processWindow();
    if (window.isNull())
        window = new ProgressWindow;
    window->setProgress(QString::fromStdString(what), done, total);
    if (!window->isVisible())
        window->show();
    // Paint now; user input waits, so nothing else of the stage can start meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void closeProgressWindow() {
    // Deleting a null pointer does nothing, so calling this with no window open has no effect.
    delete processWindow().data();
}

} // namespace sonavel
