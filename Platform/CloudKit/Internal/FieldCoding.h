#pragma once
// How a record's fields are kept in the store: the same bytes in the file's blob column and in
// the server's bytea column. A count, then per field its key, a type tag (the index of the
// value's kind in CKFieldValue) and its payload, little-endian. Decoding never fails: it stops
// at the first malformed field and keeps the ones before it.

#include "Platform/CloudKit/CKRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cloudkit {

// An asset is encoded with its content: a decoded one holds that content behind a '\x01'
// marker in its fileURL (merges re-encode stored fields), any other names a file to read.
std::vector<uint8_t> encodeFieldMap(const CKFieldMap& fields);
CKFieldMap decodeFieldMap(const uint8_t* bytes, size_t size);

// What the fields take in the store, assets aside: what the record size bound counts.
size_t fieldsSizeWithoutAssets(const CKFieldMap& fields);

// The content of an asset's file; empty when it cannot be read.
std::string readAssetFile(const std::string& path);

} // namespace cloudkit
