#pragma once

#include "app/stage_dispatch.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace sonavel {

// First the kind's preparation operation, second the generator object of the window.
using Generators = std::pair<PreparationOperation, std::unique_ptr<GeneratorObject>>;

// Starts one stage for a stage window: a new process normally, the window's own operations in the
// launcher's process in the debug build.
using StageStart = std::function<void(const StageRequest& request, Generators& generators)>;

// A kind's window with its three stage buttons; any number may be open at once.
class StageWindow : public QWidget {
    Q_OBJECT
public:
    StageWindow(Kind kind, std::string executeDirectory, Generators generators, const QString& windowText,
                StageStart start, QWidget* parent);

    Kind kind() const { return kind_; }
    const std::string& executeDirectory() const { return executeDirectory_; }
    const Generators& generators() const { return generators_; }

    void buildExcelFileCommand();
    void generateRaportCommand();
    void add_entery_to_db();

private:
    void startStage(int stage);

    Kind kind_;
    std::string executeDirectory_;
    Generators generators_;
    StageStart start_;
};

} // namespace sonavel
