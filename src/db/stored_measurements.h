#pragma once

#include "db/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

class UnitOfWork;

// What identifies a measurement when it is filed: the client, the day it was measured and the names
// of its materials. The database holds no report number, and the program never alters its tables.
struct MeasurementIdentity {
    std::vector<std::string_view> resultClasses; // the record classes of the kind's result rows
    std::string clientId;                        // zleceniodawca_id as the workbook gives it
    ColumnDateTime date;
    std::vector<std::string> materialNames;
};

// The keys of the stored measurements of the kind (a measurement whose result rows are of one of the
// classes) with that client and date and a material of one of the names, in key order. Names compare
// under the column's collation, as the operator reads them. Every value is a statement parameter.
std::vector<std::int64_t> storedMeasurements(UnitOfWork& session, const MeasurementIdentity& measurement);

// Before a measurement is filed: when the database already holds it (storedMeasurements), asks
// "Ten pomiar jest już w bazie (pomiar nr …). Dodać ponownie?" with "Nie" as the default button, so
// that a stage run twice on one job does not store a second set of rows by a hurried Enter. True
// when the upload may go on; false after "Nie", once the log line saying so is printed.
bool mayFileMeasurement(UnitOfWork& session, const MeasurementIdentity& measurement);

} // namespace sonavel
