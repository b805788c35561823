/*
 * Maps a kind to its stage operations and runs one stage in the current process. Two private
 * wrappers adapt the tube and chamber report generators to GeneratorObject, so callers hold either
 * one through a single interface. Stage 1 is a free function chosen by kind; stages 2 and 3 call a
 * newly made generator.
 */
#include "app/stage_dispatch.h"

#include "chamber/prepare_stage.h"
#include "chamber/preview_processes.h"
#include "chamber/report_stage.h"
#include "platform/stage_end.h"
#include "tube/prepare_stage.h"
#include "tube/report_stage.h"

namespace sonavel {
namespace {

class TubeGenerator final : public GeneratorObject {
public:
    void main(const std::string& path) override { generator_.main(path); }
    void add_results_do_db() override { generator_.add_results_do_db(); }

private:
    ImpedanceTubeReportGenerator generator_;
};

class ChamberGenerator final : public GeneratorObject {
public:
    void main(const std::string& path) override { generator_.main(path); }
    void add_results_do_db() override { generator_.add_results_do_db(); }

private:
    ReverberationChamberReportGenerator generator_;
};

} // namespace

std::unique_ptr<GeneratorObject> makeGenerator(Kind kind) {
    if (kind == Kind::ImpedanceTube)
        return std::make_unique<TubeGenerator>();
    // Any kind other than ImpedanceTube gets the chamber generator.
    return std::make_unique<ChamberGenerator>();
}

PreparationOperation preparationOperation(Kind kind) {
    return kind == Kind::ImpedanceTube ? &impedance_tube::main : &reverb_chamber::main;
}

int dispatchStage(const StageRequest& request) {
    const int status = runStage([&] {
        switch (request.stage) {
        case 1:
            preparationOperation(request.kind)(request.resources);
            break;
        case 2:
            // Stage 2 and stage 3 each get their own generator, so a stage 3 process starts
            // without any stage 2 results in memory.
            makeGenerator(request.kind)->main(request.resources);
            break;
        // Any stage number other than 1 or 2 runs as stage 3; parseStageArguments lets through
        // only 1, 2 or 3.
        default:
            makeGenerator(request.kind)->add_results_do_db();
            break;
        }
    });
    // The chamber's previews outlive a cancel or an error report of the stage that opened them:
    // its process ends once the operator has closed them.
    if (request.kind == Kind::ReverbChamber && request.stage == 1)
        reverb_chamber::previews().waitUntilClosed();
    return status;
}

} // namespace sonavel
