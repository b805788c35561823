/*
 * Builds the launcher's main window, a column of four buttons, and opens the kind, results and
 * client windows as its children on demand. Both kind buttons go through openKind, which gives
 * each new stage window its own pair of the kind's preparation operation and generator object, its
 * resource folder under mainAppPath_, and the shared StageStart callback. The stage window
 * therefore never decides whether a stage runs in a child process or in place. Closing the main
 * window first closes every child window, then emits closed.
 */
#include "app/main_window.h"

#include "app/padding.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonavel {

MainWindow::MainWindow(std::string mainAppPath, StageStart start, QWidget* parent)
    : QWidget(parent), mainAppPath_(std::move(mainAppPath)), start_(std::move(start)) {
    setWindowTitle("Sonavel");
    auto* layout = new QVBoxLayout(this);
    applyLauncherPadding(layout);
    // Each handler drops the window pointer it returns; the lambdas only adapt the opening methods
    // to the clicked signal.
    const std::pair<QString, std::function<void()>> buttons[] = {
        {QString::fromUtf8(kindTexts(Kind::ImpedanceTube).button), [this] { itSelected(); }},
        {QString::fromUtf8(kindTexts(Kind::ReverbChamber).button), [this] { revSelected(); }},
        {QStringLiteral("Wyniki w bazie"), [this] { show_results(); }},
        {QStringLiteral("Dodaj klienta do bazy danych"), [this] { add_client_entry(); }},
    };
    for (const auto& [text, handler] : buttons) {
        auto* button = new QPushButton(text, this);
        connect(button, &QPushButton::clicked, this, handler);
        layout->addWidget(button);
    }
}

StageWindow* MainWindow::openKind(Kind kind) {
    const KindTexts& texts = kindTexts(kind);
    // Each call builds a new generator object, so two windows of the same kind never share loaded
    // tables.
    Generators generators{preparationOperation(kind), makeGenerator(kind)};
    // The folder is joined by string concatenation rather than as a path, so any separator must
    // already be part of mainAppPath_ or of the subfolder text.
    return stage_popup(kind, mainAppPath_ + std::string(texts.resourceSubfolder), std::move(generators),
                       QString::fromUtf8(texts.windowText));
}

StageWindow* MainWindow::itSelected() {
    return openKind(Kind::ImpedanceTube);
}

StageWindow* MainWindow::revSelected() {
    return openKind(Kind::ReverbChamber);
}

StageWindow* MainWindow::stage_popup(Kind kind, std::string executeDirectory, Generators generators,
                                     const QString& windowText) {
    // Because its parent is this window, the stage window is deleted with it; it also deletes
    // itself when it is closed.
    auto* window =
        new StageWindow(kind, std::move(executeDirectory), std::move(generators), windowText, start_, this);
    window->show();
    return window;
}

ClientWindow* MainWindow::add_client_entry() {
    auto* window = new ClientWindow(this);
    window->show();
    return window;
}

ResultsWindow* MainWindow::show_results() {
    auto* window = new ResultsWindow(this);
    window->show();
    return window;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only direct children that are top-level windows are closed here; the buttons are children
    // too, but they are not windows.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            child->close();
    event->accept();
    // closed is emitted after the child windows have been closed, so a listener finds no stage
    // window still open.
    emit closed();
}

} // namespace sonavel
