#pragma once
// The transfer service's stored forms: its task table (tasks.json) and the records inside its
// resume data. Both come back from disk or from the app, so nothing in them is trusted: a field
// of the wrong type counts as absent, and a text that is not a JSON object reads as none.

#include "Platform/Foundation/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TransferRecord {
    uint64_t identifier = 0;  // 0: none
    std::string description;
    bool running = false;
    std::string partialName;
    int64_t expected = -1;  // the whole file's length, -1 when unknown
    std::string etag, lastModified;
};

struct TransferTable {
    struct Row {
        TransferRecord record;
        std::string sealedRequest;  // base64, as the sealer made it
    };
    uint64_t nextIdentifier = 1;
    std::vector<Row> rows;  // every object of the table's list; the caller judges each
};

struct ResumeRecord {
    TransferRecord record;
    std::string session;
    std::optional<URLRequest> request;
};

// The table and the record as written.
std::string transferTableText(uint64_t nextIdentifier, const std::vector<TransferTable::Row>& rows);
std::string resumeRecordText(const TransferRecord& record, const std::string& session, const URLRequest& request);
std::string transferRequestText(const URLRequest& request);

// None: not a JSON object (a damaged file).
std::optional<TransferTable> readTransferTable(std::string_view text);
std::optional<ResumeRecord> readResumeRecord(std::string_view text);
// None without an absolute URL.
std::optional<URLRequest> readTransferRequest(std::string_view text);
