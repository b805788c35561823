#pragma once

#include <stdexcept>

namespace sonavel {

// A reason why the update check or an update could not go on, worded for the operator. The
// launcher prints it as one line and carries on with the installed version.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sonavel
