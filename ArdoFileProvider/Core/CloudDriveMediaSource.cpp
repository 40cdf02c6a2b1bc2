/*
 * Turns play forms and subtitles of cloud-drive videos into JSON and back, and makes the labels a
 * version picker shows. Decoding runs in stages: the bytes are parsed, each key is checked for
 * presence and type, the status and drive texts are looked up, and only then is an object built.
 * The first check that fails ends the work, and its message becomes the error returned. The field
 * readers share an error text passed by reference and answer false once they have set it.
 */
#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/JSON.h"

#include <algorithm>

namespace {

// The argument is a clause without a closing period: passing "id" is missing, with the key in
// quotes, gives: The data couldn't be read because "id" is missing.
NSError decodingError(const std::string& what) {
    return NSError(NSCocoaErrorDomain, 4864 /* NSCoderReadCorruptError */,
                   {{NSLocalizedDescriptionKey, "The data couldn't be read because " + what + "."}});
}

} // namespace

// These texts are the stored form, so each one must stay paired with the same case in
// cloudDriveStatus, or written data will no longer decode.
const char* rawValue(CloudDriveStatus status) {
    switch (status) {
    case CloudDriveStatus::finished:
        return "finished";
    case CloudDriveStatus::running:
        return "running";
    case CloudDriveStatus::failed:
        return "failed";
    }
    // Reached only by a value outside the enumerators. cloudDriveStatus gives none for an empty
    // text, so such a value can't be read back.
    return "";
}

// The match is exact: "Finished" or "finished " gives none, which the decoders report as an
// unknown value.
std::optional<CloudDriveStatus> cloudDriveStatus(std::string_view text) {
    if (text == "finished") return CloudDriveStatus::finished;
    if (text == "running") return CloudDriveStatus::running;
    if (text == "failed") return CloudDriveStatus::failed;
    return std::nullopt;
}

// A new drive needs an entry both here and in cloudDriveMediaSourceDrive, or its sources can be
// written but not read.
const char* rawValue(CloudDriveMediaSourceDrive drive) {
    switch (drive) {
    case CloudDriveMediaSourceDrive::aliyun:
        return "aliyun";
    case CloudDriveMediaSourceDrive::baidudrive:
        return "baidudrive";
    case CloudDriveMediaSourceDrive::drive123:
        return "drive123";
    case CloudDriveMediaSourceDrive::drive115:
        return "drive115";
    }
    return "";
}

std::optional<CloudDriveMediaSourceDrive> cloudDriveMediaSourceDrive(std::string_view text) {
    if (text == "aliyun") return CloudDriveMediaSourceDrive::aliyun;
    if (text == "baidudrive") return CloudDriveMediaSourceDrive::baidudrive;
    if (text == "drive123") return CloudDriveMediaSourceDrive::drive123;
    if (text == "drive115") return CloudDriveMediaSourceDrive::drive115;
    return std::nullopt;
}

CloudDriveMediaSource::CloudDriveMediaSource(std::string id, std::optional<URL> url,
                                             std::optional<std::string> name, std::optional<int> width,
                                             std::optional<int> height, CloudDriveStatus status,
                                             CloudDriveMediaSourceDrive drive,
                                             std::optional<std::string> description, bool needDrive115VIP)
    : id(std::move(id)), url(std::move(url)), name(std::move(name)), width(width), height(height),
      status(status), drive(drive), needDrive115VIP(needDrive115VIP), description(std::move(description)) {
    // this-> picks the members, as the parameters of the same names have been moved from. No url
    // with a description gives true; a url, or neither of them, gives false. An empty description
    // still counts as one.
    isNeedThirdPartyVIP = !this->url && this->description;
}

// The six keys set at once are the ones fromJSON requires; the rest are left out when unset, which
// fromJSON reads back as none.
nlohmann::json CloudDriveMediaSource::toJSON() const {
    nlohmann::json object{{"id", id},
                          {"status", rawValue(status)},
                          {"drive", rawValue(drive)},
                          {"isOriginal", isOriginal},
                          {"isNeedThirdPartyVIP", isNeedThirdPartyVIP},
                          {"needDrive115VIP", needDrive115VIP}};
    if (url) object["url"] = url->absoluteString();
    if (name) object["name"] = *name;
    if (width) object["width"] = *width;
    if (height) object["height"] = *height;
    if (description) object["description"] = *description;
    return object;
}

namespace {

// Reads an optional key: absent or null is none; a present value of another
// type is an error.
template <class T>
bool optionalField(const nlohmann::json& object, const char* key, std::optional<T>& out, std::string& error) {
    auto it = object.find(key);
    // out isn't touched here, so the caller must pass it in empty for absence to read as none.
    if (it == object.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, int>) {
        // The assignment runs before the comma, so error is set and false returned. A number
        // written as 1080.0 is a floating-point value in the parsed JSON and is refused.
        if (!it->is_number_integer()) return error = std::string("\"") + key + "\" is not an integer", false;
        // Read as 64 bits first so the range can be tested before narrowing: 3000000000 is above
        // 2147483647 and is refused instead of wrapping.
        auto v = it->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX)
            return error = std::string("\"") + key + "\" is out of range", false;
        out = int(v);
    } else {
        if (!it->is_string()) return error = std::string("\"") + key + "\" is not a text", false;
        out = it->get<std::string>();
    }
    return true;
}

// Stricter than optionalField: null fails as "not a text". An empty text passes.
bool requiredText(const nlohmann::json& object, const char* key, std::string& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) return error = std::string("\"") + key + "\" is missing", false;
    if (!it->is_string()) return error = std::string("\"") + key + "\" is not a text", false;
    out = it->get<std::string>();
    return true;
}

// Only true and false pass; 0, 1 and "true" are errors.
bool requiredBool(const nlohmann::json& object, const char* key, bool& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) return error = std::string("\"") + key + "\" is missing", false;
    if (!it->is_boolean()) return error = std::string("\"") + key + "\" is not a Boolean", false;
    out = it->get<bool>();
    return true;
}

// No url is fine, but a text that URL::string can't turn into a URL fails the whole decoding
// instead of being dropped.
bool urlField(const nlohmann::json& object, std::optional<URL>& out, std::string& error) {
    std::optional<std::string> text;
    if (!optionalField(object, "url", text, error)) return false;
    if (!text) return true;
    out = URL::string(*text);
    if (!out) return error = "\"url\" is not a valid URL", false;
    return true;
}

} // namespace

Result<CloudDriveMediaSource> CloudDriveMediaSource::fromJSON(const nlohmann::json& object) {
    // Without this test an array would be reported as an object lacking "id".
    if (!object.is_object()) return decodingError("it isn't in the correct format");
    std::string error, id, statusText, driveText;
    bool isOriginal = false, needThirdParty = false, need115 = false;
    std::optional<URL> url;
    std::optional<std::string> name, description;
    std::optional<int> width, height;
    // && stops at the first failure, so error describes that key alone and later keys aren't
    // looked at.
    bool ok = requiredText(object, "id", id, error) && requiredText(object, "status", statusText, error) &&
              requiredText(object, "drive", driveText, error) &&
              requiredBool(object, "isOriginal", isOriginal, error) &&
              requiredBool(object, "isNeedThirdPartyVIP", needThirdParty, error) &&
              requiredBool(object, "needDrive115VIP", need115, error) && urlField(object, url, error) &&
              optionalField(object, "name", name, error) && optionalField(object, "width", width, error) &&
              optionalField(object, "height", height, error) &&
              optionalField(object, "description", description, error);
    if (!ok) return decodingError(error);
    auto status = cloudDriveStatus(statusText);
    if (!status) return decodingError("\"status\" has the unknown value \"" + statusText + "\"");
    auto drive = cloudDriveMediaSourceDrive(driveText);
    if (!drive) return decodingError("\"drive\" has the unknown value \"" + driveText + "\"");
    // The constructor sets isOriginal to false and derives isNeedThirdPartyVIP, so both stored
    // flags must be assigned after it.
    CloudDriveMediaSource source(id, url, name, width, height, *status, *drive, description, need115);
    // Stored flags are taken as written, not derived again.
    source.isOriginal = isOriginal;
    source.isNeedThirdPartyVIP = needThirdParty;
    return source;
}

// A failed serialization shows only as empty data.
Data CloudDriveMediaSource::encoded() const {
    auto data = JSONSerialization::data(toJSON());
    return data ? *data : Data();
}

// A parse error is passed on as it came; errors about keys and values come from fromJSON.
Result<CloudDriveMediaSource> CloudDriveMediaSource::decode(const Data& data) {
    auto object = JSONSerialization::jsonObject(data);
    if (!object) return object.error();
    return fromJSON(*object);
}

// Only an absent name becomes "NA"; an empty name is returned empty, while versionLabel treats the
// two alike.
std::string CloudDriveMediaSource::versionName() const {
    return name.value_or("NA");
}

std::string CloudDriveMediaSource::versionLabel() const {
    std::string label = name && !name->empty() ? *name + " " : "";
    // The shorter side names the size, so 1920x1080 and the upright 1080x1920 both give "1080P".
    // With one side unknown the size is left out.
    if (width && height) label += std::to_string(std::min(*width, *height)) + "P";
    return label;
}

nlohmann::json CloudDriveSubtitle::toJSON() const {
    nlohmann::json object{{"url", url.absoluteString()}, {"status", rawValue(status)}};
    if (language) object["language"] = *language;
    return object;
}

// Unlike a media source, a subtitle must have a url: a missing or null one is an error.
Result<CloudDriveSubtitle> CloudDriveSubtitle::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return decodingError("it isn't in the correct format");
    std::string error, urlText, statusText;
    std::optional<std::string> language;
    if (!requiredText(object, "url", urlText, error) || !requiredText(object, "status", statusText, error) ||
        !optionalField(object, "language", language, error))
        return decodingError(error);
    auto url = URL::string(urlText);
    if (!url) return decodingError("\"url\" is not a valid URL");
    auto status = cloudDriveStatus(statusText);
    if (!status) return decodingError("\"status\" has the unknown value \"" + statusText + "\"");
    return CloudDriveSubtitle{*url, *status, language};
}
