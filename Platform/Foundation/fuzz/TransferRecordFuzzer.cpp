// The transfer service's task table and the records inside its resume data (and the request
// each keeps). A table that reads must write one that reads back with the same rows.
#include "Platform/Foundation/TransferRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto record = readResumeRecord(text); record && record->request) {
        auto again = readResumeRecord(resumeRecordText(record->record, record->session, *record->request));
        if (!again || !again->request || again->record.partialName != record->record.partialName ||
            again->record.expected != record->record.expected)
            abort();
    }
    (void)readTransferRequest(text);
    auto table = readTransferTable(text);
    if (!table) return 0;
    auto again = readTransferTable(transferTableText(table->nextIdentifier, table->rows));
    if (!again || again->rows.size() != table->rows.size() || again->nextIdentifier != table->nextIdentifier)
        abort();
    for (size_t i = 0; i < table->rows.size(); ++i)
        if (again->rows[i].record.identifier != table->rows[i].record.identifier ||
            again->rows[i].sealedRequest != table->rows[i].sealedRequest)
            abort();
    return 0;
}
