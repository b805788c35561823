#pragma once

#include "platform/stage_end.h"

namespace sonavel {

// A failure to reach, read or write the results database, with a message for the operator.
class DatabaseError : public StageError {
public:
    using StageError::StageError;
};

// The connection to the server is gone (server restarted or stopped, idle connection closed by the
// server, connection killed): outside a transaction it may be opened again.
class ConnectionLost : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The connection broke while the server was committing: the transaction is stored whole or not at
// all, and the client cannot tell which.
class CommitOutcomeUnknown : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace sonavel
