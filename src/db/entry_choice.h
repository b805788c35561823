#pragma once

#include "db/record.h"

#include <string>
#include <string_view>
#include <utility>

namespace sonavel {

class UnitOfWork;

// The text of a record in lists: the short form of a material or client, the fields otherwise.
std::string entryText(UnitOfWork& session, Record& record);

// Lets the operator choose between the listed rows of the class and the new record: the chosen
// record (nullptr when the dialog was closed without a choice) and whether it is the new one.
std::pair<RecordPtr, bool> compareEntriesWithDb(UnitOfWork& session, std::string_view class_type,
                                                const RecordPtr& entry);

} // namespace sonavel
