#pragma once
// One file operation with its paths. It tags the Progress of the operation,
// labels the URL-session task that carries it (as JSON text), reaches the
// delegates and decides what can be undone. A value.

#include "Platform/Foundation/Data.h"

#include <map>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

struct FileOperationType {
    enum class Kind { create, copy, move, modify, remove, delete_, link, fetch };

    Kind kind;
    // path, source or link.
    std::string first;
    // destination or target; absent for the single-path kinds.
    std::optional<std::string> second;

    static FileOperationType create(std::string path) {
        return {Kind::create, std::move(path), std::nullopt};
    }
    static FileOperationType copy(std::string source, std::string destination) {
        return {Kind::copy, std::move(source), std::move(destination)};
    }
    static FileOperationType move(std::string source, std::string destination) {
        return {Kind::move, std::move(source), std::move(destination)};
    }
    static FileOperationType modify(std::string path) {
        return {Kind::modify, std::move(path), std::nullopt};
    }
    static FileOperationType remove(std::string path) {
        return {Kind::remove, std::move(path), std::nullopt};
    }
    static FileOperationType delete_(std::string path) {
        return {Kind::delete_, std::move(path), std::nullopt};
    }
    static FileOperationType link(std::string link, std::string target) {
        return {Kind::link, std::move(link), std::move(target)};
    }
    static FileOperationType fetch(std::string path) { return {Kind::fetch, std::move(path), std::nullopt}; }

    // "Create", "Copy", "Move", "Modify", "Remove", "Delete", "Link", "Fetch".
    std::string description() const;
    // "Creating", "Copying", ... (lower-case "e" trimmed at both ends, then "ing").
    std::string actionName() const;
    const std::string& source() const { return first; }
    const std::optional<std::string>& destination() const { return second; }
    // {"type": description, "source": ..., "dest": ...}; "dest" only when there is one.
    std::optional<std::string> jsonText() const;
    // From a decoded JSON object; none for a wrong shape (see the .cpp).
    static std::optional<FileOperationType> fromJSON(const nlohmann::json& object);
    // From the text jsonText() writes (a task description).
    static std::optional<FileOperationType> fromJSONText(const std::string& text);

    bool operator==(const FileOperationType& other) const = default;
};
