#include "launcher/stage_dispatch.h"

#include "platform/stage_end.h"
#include "reports/impedanceTubeAbs/AbsRaportGenerator.h"
#include "reports/impedanceTubeAbs/buildExcelFile.h"
#include "reports/reverbChamberAbs/buildExcelFile.h"
#include "reports/reverbChamberAbs/buildExcelFile_previewProcesses.h"

namespace sonavel {
namespace {

std::string unavailable(Kind kind, std::string_view stage) {
    return "etap \"" + std::string(stage) + "\" dla rodzaju \"" + std::string(kindTexts(kind).button) +
           "\" nie jest jeszcze dostępny";
}

// A kind whose report generator is not part of this build: its stages end with an error report
// instead of pretending to succeed.
class UnavailableGenerator final : public GeneratorObject {
public:
    explicit UnavailableGenerator(Kind kind) : kind_(kind) {}
    void main(const std::string&) override { throw StageError(unavailable(kind_, "2.Generuj raport")); }
    void add_results_do_db() override {
        throw StageError(unavailable(kind_, "3.Dodaj pomiar do bazy danych"));
    }

private:
    Kind kind_;
};

class TubeGenerator final : public GeneratorObject {
public:
    void main(const std::string& path) override { generator_.main(path); }
    void add_results_do_db() override { generator_.add_results_do_db(); }

private:
    ImpedanceTubeReportGenerator generator_;
};

} // namespace

std::unique_ptr<GeneratorObject> makeGenerator(Kind kind) {
    if (kind == Kind::ImpedanceTube)
        return std::make_unique<TubeGenerator>();
    return std::make_unique<UnavailableGenerator>(kind);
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
            makeGenerator(request.kind)->main(request.resources);
            break;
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
