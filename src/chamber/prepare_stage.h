#pragma once

#include <string>

namespace sonavel::reverb_chamber {

// Stage 1 of the reverberation chamber kind: asks for the series folder, reads its empty-chamber,
// sample and (when present) people measurements, opens the absorption-area previews, asks for the
// pair(s) to use and writes the results workbook(s), the chosen time files and the climate
// summaries into the series folder. `path` is the folder to work in (the kind's resource folder,
// holding lastPath.txt and the templates in excel/); empty keeps the current one. Returns, or ends
// with StageEnded after a cancel, once the previews it opened have been closed; after an error the
// caller reports it and then waits for them.
void main(const std::string& path = "");

} // namespace sonavel::reverb_chamber
