#include "platform/dialogs.h"

#include <stdexcept>

namespace sonavel {
namespace {

std::unique_ptr<Dialogs>& installed() {
    static std::unique_ptr<Dialogs> instance;
    return instance;
}

} // namespace

Dialogs& dialogs() {
    if (!installed())
        throw std::logic_error("no dialog implementation installed");
    return *installed();
}

void installDialogs(std::unique_ptr<Dialogs> implementation) {
    installed() = std::move(implementation);
}

} // namespace sonavel
