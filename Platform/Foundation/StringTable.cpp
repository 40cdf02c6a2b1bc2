/*
 * Reads a table of texts from a JSON file and answers lookups by key. Loading reads the whole file
 * and hands it to the parser, which returns either a complete table or an error, not a partial
 * one.
 */
#include "Platform/Foundation/StringTable.h"

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/JSON.h"

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

Result<StringTable> StringTable::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return StringTable();
        return cocoaFileError(errno, FileOperation::read, path);
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto table = parse(buffer.str());
    if (!table) {
        // The parser sees only the text, so the path is added to its error here.
        NSError error = table.error();
        error.userInfo[NSFilePathErrorKey] = path;
        return error;
    }
    return table;
}

Result<StringTable> StringTable::parse(std::string_view json) {
    auto doc = JSONSerialization::parsed(json);
    if (doc.is_discarded() || !doc.is_object())
        return NSError(NSCocoaErrorDomain, NSPropertyListReadCorruptError,
                       {{NSLocalizedDescriptionKey, "The string table is not a JSON object."}});
    StringTable table;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // One value of another kind, a nested object included, rejects the whole table.
        if (!it.value().is_string())
            return NSError(NSCocoaErrorDomain, NSPropertyListReadCorruptError,
                           {{NSLocalizedDescriptionKey, "The string table entry \"" + it.key() + "\" is not a text."}});
        table.entries_.emplace(it.key(), it.value().get<std::string>());
    }
    return table;
}

std::optional<std::string> StringTable::lookup(std::string_view key) const {
    // The map's transparent comparison searches with the view itself, with no temporary string.
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}
