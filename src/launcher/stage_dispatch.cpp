#include "launcher/stage_dispatch.h"

#include "platform/stage_end.h"
#include "reports/impedanceTubeAbs/AbsRaportGenerator.h"
#include "reports/impedanceTubeAbs/buildExcelFile.h"
#include "reports/reverbChamberAbs/AbsRaportGenerator.h"

namespace sonavel {
namespace {

std::string unavailable(Kind kind, std::string_view stage) {
    return "etap \"" + std::string(stage) + "\" dla rodzaju \"" + std::string(kindTexts(kind).button) +
           "\" nie jest jeszcze dostępny";
}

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

void chamberPreparation(const std::string&) {
    throw StageError(unavailable(Kind::ReverbChamber, "1.Przygotuj pliki"));
}

} // namespace

std::unique_ptr<GeneratorObject> makeGenerator(Kind kind) {
    if (kind == Kind::ImpedanceTube)
        return std::make_unique<TubeGenerator>();
    return std::make_unique<ChamberGenerator>();
}

PreparationOperation preparationOperation(Kind kind) {
    return kind == Kind::ImpedanceTube ? &impedance_tube::main : &chamberPreparation;
}

int dispatchStage(const StageRequest& request) {
    return runStage([&] {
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
}

} // namespace sonavel
