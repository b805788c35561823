#include "db/entry_choice.h"

#include "db/unit_of_work.h"
#include "platform/dialogs.h"

#include <stdexcept>

namespace sonavel {

std::string entryText(UnitOfWork& session, Record& record) {
    if (record.recordClass() == records::Materialy) {
        const auto producer = session.follow(record, "zleceniodawcy");
        return materialShortForm(record, producer.get());
    }
    if (record.recordClass() == records::Zleceniodawcy)
        return clientShortForm(record);
    std::string text;
    for (const auto& field : record.binding().fields)
        text += (text.empty() ? "" : " ") + record.text(field.field);
    return text;
}

std::pair<RecordPtr, bool> compareEntriesWithDb(UnitOfWork& session, std::string_view class_type,
                                                const RecordPtr& entry) {
    const auto rows = session.list(class_type);
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows)
        texts.push_back(entryText(session, *row));
    const EntryChoice choice = dialogs().chooseEntry(texts, entryText(session, *entry));
    switch (choice.kind) {
    case EntryChoice::Kind::Existing:
        if (choice.index >= rows.size())
            throw std::logic_error("entry choice outside the listed rows");
        return {rows[choice.index], false};
    case EntryChoice::Kind::New:
        return {entry, true};
    case EntryChoice::Kind::None:
        break;
    }
    return {nullptr, false};
}

} // namespace sonavel
