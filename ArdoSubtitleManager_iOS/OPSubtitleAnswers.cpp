// The search answer of the OpenSubtitles service, read strictly: a field of another type fails
// the whole answer.
#include "ArdoSubtitleManager_iOS/OPSubtitleFetcher.h"

#include "Platform/Foundation/JSON.h"

using namespace modelfield;

namespace {

// The braces fill the struct by position, so the order of these reads must follow the declared
// order of its fields.
OPSubtitleItemFileInfo decodeFile(const nlohmann::json& value) {
    expectObject(value);
    return {integer(value, "file_id"), text(value, "file_name")};
}

OPSubtitleItemAttr decodeAttributes(const nlohmann::json& value) {
    expectObject(value);
    OPSubtitleItemAttr attributes{text(value, "subtitle_id"), text(value, "language"),
                                  number(value, "ratings"),   integer(value, "download_count"),
                                  text(value, "format"),      std::nullopt};
    if (auto files = array(value, "files")) {
        // An empty list stays different from a missing one: an empty "files" array gives an
        // engaged, empty vector, a missing key gives none. Code that takes the first file must
        // test for both.
        attributes.files.emplace();
        for (auto& file : *files)
            attributes.files->push_back(decodeFile(file));
    }
    return attributes;
}

OPSubtitleItem decodeItem(const nlohmann::json& value) {
    expectObject(value);
    OPSubtitleItem item{text(value, "id"), text(value, "type"), std::nullopt};
    // A hit without attributes is kept, but one bad field inside them, such as ratings sent as a
    // string, throws through here and loses the other hits too.
    if (auto attributes = object(value, "attributes")) item.attributes = decodeAttributes(*attributes);
    return item;
}

} // namespace

OPSearchSubResponse OPSearchSubResponse::decode(const std::string& body) {
    auto json = JSONSerialization::parseOrThrow(body);
    expectObject(json);
    OPSearchSubResponse response;
    // A missing or null total_pages or data throws.
    response.total_pages = required(integer(json, "total_pages"), "total_pages");
    for (auto& item : required(array(json, "data"), "data"))
        response.data.push_back(decodeItem(item));
    return response;
}
