// Reading one of the legacy stores' JSON lists for their one-time migration.
#pragma once

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Platform/Foundation/FileManager.h"

#include <optional>
#include <string_view>
#include <vector>

namespace LegacyJSONList {

// The whole file decoded, or why not. A folder in the file's place fails the read.
template <class T> Result<std::vector<T>> decoded(const URL& file) {
    auto bytes = FileManager::defaultManager().readFile(file.path());
    if (!bytes) return bytes.error();
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return ModelJSON::decode<std::vector<T>>(text);
}

// Absent when there is nothing to read; a file that fails is copied aside and gives absent too.
template <class T>
std::optional<std::vector<T>> read(const URL& file, const char* missingText, const char* failureText) {
    if (!FileManager::defaultManager().fileExists(file.path())) {
        CXLogger::info(missingText);
        return std::nullopt;
    }
    auto list = decoded<T>(file);
    if (!list) {
        CXLogger::error(failureText + list.error().localizedDescription());
        SharedUtils::backupFailedJSONFile(file);
        return std::nullopt;
    }
    return std::move(*list);
}

} // namespace LegacyJSONList
