#include "platform/application_folder.h"

namespace sonavel {

std::filesystem::path applicationFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path();
    return executable.parent_path();
}

} // namespace sonavel
