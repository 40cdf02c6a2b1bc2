#pragma once
// A content type known by a file-name extension. Types made from extensions conform to plain
// data; the picker offers files whose extension is one of its types', and folders for the
// folder type. Any thread.

#include <optional>
#include <string>

struct UTType {
    std::string identifier;
    std::string preferredFilenameExtension;

    static UTType data() { return {"public.data", ""}; }
    static UTType folder() { return {"public.folder", ""}; }
    // None for an empty extension or one holding a separator or a dot.
    static std::optional<UTType> fromFilenameExtension(const std::string& extension, const UTType& conformingTo = data());
    bool operator==(const UTType&) const = default;
};
