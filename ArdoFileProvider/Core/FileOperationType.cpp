/*
 * Turns a file operation into display words and JSON text, and reads that text back. description()
 * supplies the word for both uses, and actionName() derives its form from it. fromJSON() accepts
 * exactly these words, so changing one in only one place makes text written by jsonText()
 * unreadable.
 */
#include "ArdoFileProvider/Core/FileOperationType.h"

#include "Platform/Foundation/JSON.h"

std::string FileOperationType::description() const {
    switch (kind) {
    case Kind::create:
        return "Create";
    case Kind::copy:
        return "Copy";
    case Kind::move:
        return "Move";
    case Kind::modify:
        return "Modify";
    case Kind::remove:
        return "Remove";
    case Kind::delete_:
        return "Delete";
    case Kind::link:
        return "Link";
    case Kind::fetch:
        return "Fetch";
    }
    return "";
}

// Only the ends are trimmed: "Create" loses its last "e" and gives "Creating", while "Fetch" keeps
// its inner one and gives "Fetching".
std::string FileOperationType::actionName() const {
    std::string text = description();
    size_t begin = text.find_first_not_of('e');
    size_t end = text.find_last_not_of('e');
    if (begin == std::string::npos) return "ing";
    return text.substr(begin, end - begin + 1) + "ing";
}

std::optional<std::string> FileOperationType::jsonText() const {
    nlohmann::json object{{"type", description()}, {"source", first}};
    if (second) object["dest"] = *second;
    auto data = JSONSerialization::data(object);
    if (!data) return std::nullopt;
    return data->toString();
}

std::optional<FileOperationType> FileOperationType::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto type = object.find("type");
    auto source = object.find("source");
    if (type == object.end() || source == object.end() || !type->is_string() || !source->is_string())
        return std::nullopt;
    std::optional<std::string> dest;
    // A "dest" that isn't text counts as absent: a copy is then rejected, a fetch still accepted.
    if (auto it = object.find("dest"); it != object.end() && it->is_string()) dest = it->get<std::string>();
    const std::string name = type->get<std::string>();
    std::string path = source->get<std::string>();

    if (name == "Fetch") return fetch(path);
    if (name == "Create") return create(path);
    if (name == "Modify") return modify(path);
    if (name == "Remove") return remove(path);
    if (name == "Delete") return delete_(path);
    // The single-path kinds have returned by now, and unknown or differently cased names stop
    // here, so the last return can only be a link.
    if (name != "Copy" && name != "Move" && name != "Link") return std::nullopt;
    if (!dest) return std::nullopt;
    if (name == "Copy") return copy(path, *dest);
    if (name == "Move") return move(path, *dest);
    return link(path, *dest);
}

std::optional<FileOperationType> FileOperationType::fromJSONText(const std::string& text) {
    auto object = JSONSerialization::jsonObject(text);
    if (!object) return std::nullopt;
    return fromJSON(*object);
}
