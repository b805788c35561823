#pragma once

#include "chamber/preview_data.h"

#include <filesystem>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace sonavel::reverb_chamber {

// The absorption-area previews of a stage. Each lives on its own, without the stage waiting for
// it, until the operator closes it; the stage's process ends only once all are closed.
class Previews {
public:
    virtual ~Previews() = default;
    // Starts a preview of its own copy of the data and returns at once.
    virtual void open(const PreviewData& data) = 0;
    // Returns once every preview opened so far has been closed.
    virtual void waitUntilClosed() = 0;
};

// Every preview a process of `program` started as "program --preview <file>", the file a JSON copy
// of the data in the temporary folder, deleted when the preview has ended.
class PreviewProcesses final : public Previews {
public:
    explicit PreviewProcesses(std::filesystem::path program);
    PreviewProcesses(const PreviewProcesses&) = delete;
    PreviewProcesses& operator=(const PreviewProcesses&) = delete;

    void open(const PreviewData& data) override;
    void waitUntilClosed() override;

private:
    struct Running {
        pid_t pid;
        std::filesystem::path file;
    };
    std::filesystem::path program_;
    std::vector<Running> running_;
};

// The process's previews: processes of the running executable unless others were installed.
Previews& previews();
void installPreviews(std::unique_ptr<Previews> implementation);

} // namespace sonavel::reverb_chamber
