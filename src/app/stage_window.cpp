/*
 * Builds one kind's window with a caption and three stage buttons. Each button turns its stage
 * number into a StageRequest and passes it, together with this window's generators, to the
 * StageStart callback. The window never runs a stage itself, so whether the stage runs in a child
 * process or in this process is up to the callback.
 */
#include "app/stage_window.h"

#include "app/padding.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonavel {

StageWindow::StageWindow(Kind kind, std::string executeDirectory, Generators generators,
                         const QString& windowText, StageStart start, QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind), executeDirectory_(std::move(executeDirectory)),
      generators_(std::move(generators)), start_(std::move(start)) {
    // The window deletes itself when it is closed, and its generators go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(windowText);
    auto* layout = new QVBoxLayout(this);
    applyLauncherPadding(layout);
    layout->addWidget(new QLabel(windowText, this));
    const std::pair<const char*, void (StageWindow::*)()> buttons[] = {
        {"1.Przygotuj pliki", &StageWindow::buildExcelFileCommand},
        {"2.Generuj raport", &StageWindow::generateRaportCommand},
        {"3.Dodaj pomiar do bazy danych", &StageWindow::add_entery_to_db},
    };
    for (const auto& [text, handler] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        connect(button, &QPushButton::clicked, this, handler);
        layout->addWidget(button);
    }
}

void StageWindow::startStage(int stage) {
    // Stage 3 gets an empty resource folder, matching stageArguments, which writes --resources
    // only for stages 1 and 2. generators_ is passed by reference, so a start that runs in this
    // process can keep state in it from one stage to the next.
    start_(StageRequest{kind_, stage, stage == 3 ? std::string() : executeDirectory_}, generators_);
}

void StageWindow::buildExcelFileCommand() {
    startStage(1);
}

void StageWindow::generateRaportCommand() {
    startStage(2);
}

void StageWindow::add_entery_to_db() {
    startStage(3);
}

} // namespace sonavel
