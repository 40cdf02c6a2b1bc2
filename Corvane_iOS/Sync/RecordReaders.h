#pragma once
// The readers of fetched records, one per record type: a record is read by the kind its type
// names exactly, and by nothing else. Built once, on first use from any thread.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"

#include <functional>
#include <map>

using RecordReader = std::function<SyncItem(const CKRecord&)>;

const std::map<CloudRecordType, RecordReader>& recordReadersByType();
// The value of a fetched record; nothing for a type that names no kind or a reader that fails.
SyncItem readRecord(const CKRecord& record);
