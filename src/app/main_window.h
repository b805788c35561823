#pragma once

#include "app/client_window.h"
#include "app/stage_window.h"
#include "gui/results_window.h"

#include <QWidget>
#include <string>

namespace sonavel {

// The launcher's main window "Sonavel": one button per kind, one for the results in the database and one
// for adding a client. Stage, results and client windows are its children and close with it.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(std::string mainAppPath, StageStart start, QWidget* parent = nullptr);

    StageWindow* itSelected();
    StageWindow* revSelected();
    StageWindow* stage_popup(Kind kind, std::string executeDirectory, Generators generators,
                             const QString& windowText = {});
    ClientWindow* add_client_entry();
    ResultsWindow* show_results();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    StageWindow* openKind(Kind kind);

    std::string mainAppPath_;
    StageStart start_;
};

} // namespace sonavel
