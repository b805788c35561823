#pragma once

#include "model/tube_sample.h"
#include "workbook/workbook.h"

#include <map>
#include <string>
#include <vector>

namespace sonavel {

// What the operator states per sample in the results workbook's sample table (sheet "DANE", rows 69 to
// 88): the sample's name as the tube export's header gives it (column A), the laboratory's
// identification of the item (column B) and the air gap behind it in the holder, in millimetres
// (column C). A workbook without the table, or a sample without a row, has neither.
struct SampleDetails {
    std::string labId;  // as typed, never TeX-escaped
    std::string airGap; // mm as a number text ("0" for none); empty when not stated

    bool operator==(const SampleDetails&) const = default;
};

struct SampleTable {
    std::map<std::string, SampleDetails> byBasename;
    std::vector<std::string> warnings; // rows that name no sample of the export
};

// The table's rows for the samples, matched by their basename (or their Polish name) without
// surrounding blanks; a row with neither an identification nor an air gap is not read. An air gap that is not
// a number of at least 0 ends the stage with an error naming the cell.
SampleTable readSampleTable(const Workbook& results, const std::vector<measurement>& samples);

} // namespace sonavel
