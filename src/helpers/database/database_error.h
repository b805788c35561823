#pragma once

#include "platform/stage_end.h"

namespace sonavel {

// A failure to reach, read or write the results database, with a message for the operator.
class DatabaseError : public StageError {
public:
    using StageError::StageError;
};

} // namespace sonavel
