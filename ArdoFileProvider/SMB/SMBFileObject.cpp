/*
 * Turns SMB metadata into the resource values a FileObject holds. resourceValues converts a raw
 * attribute set into that form, and the first constructor adds the facts derived from the entry's
 * path, name and URL. The second constructor needs only a path and describes a directory.
 */
#include "ArdoFileProvider/SMB/SMBFileObject.h"

namespace {

ResourceValues withEntryFacts(ResourceValues values, const URL& url) {
    std::string path = resourceValue<std::string>(values, URLResourceKeys::pathKey).value_or("");
    values[URLResourceKeys::realPathKey] = path;
    values[URLResourceKeys::fileURLKey] = url;
    bool hidden = resourceValue<bool>(values, URLResourceKeys::isHiddenKey).value_or(false);
    // An explicit hidden flag wins; otherwise a leading dot hides the entry, so ".config" is
    // hidden and an empty or missing name is not.
    if (!hidden) {
        auto name = resourceValue<std::string>(values, URLResourceKeys::nameKey);
        hidden = name && !name->empty() && (*name)[0] == '.';
    }
    values[URLResourceKeys::isHiddenKey] = hidden;
    return values;
}

URLFileResourceType typeNamed(const std::string& text) {
    if (text == SMB2Keys::typeDirectory) return URLFileResourceType::directory;
    if (text == SMB2Keys::typeRegular) return URLFileResourceType::regular;
    if (text == SMB2Keys::typeSymbolicLink) return URLFileResourceType::symbolicLink;
    return URLFileResourceType::unknown;
}

} // namespace

SMBFileObject::SMBFileObject(ResourceValues allValues, URL url)
    : FileObject(withEntryFacts(std::move(allValues), url)) {}

SMBFileObject::SMBFileObject(const std::string& path) : FileObject(ResourceValues{}) {
    setValue(URLResourceKeys::pathKey, path);
    setValue(URLResourceKeys::realPathKey, path);
    auto slash = path.find_last_of('/');
    // "/share/docs" gives "docs"; a path without a slash is its own name.
    setValue(URLResourceKeys::nameKey, slash == std::string::npos ? path : path.substr(slash + 1));
    setValue(URLResourceKeys::fileResourceTypeKey, URLFileResourceType::directory);
}

ResourceValues SMBFileObject::resourceValues(const SMB2Attributes& attributes) {
    ResourceValues values;
    for (const auto& [key, value] : attributes) {
        if (key == SMB2Keys::resourceType && std::holds_alternative<std::string>(value)) {
            values[key] = typeNamed(std::get<std::string>(value));
            continue;
        }
        // Stores the concrete value held by the variant, not the variant itself. The key is copied
        // into k because structured bindings can't be captured directly before C++20.
        std::visit([&, k = key](const auto& v) { values[k] = v; }, value);
    }
    return values;
}
