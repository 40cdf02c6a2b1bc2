/*
 * Turns the drive's account record into a Drive115UserInfo and back into JSON text. A single
 * Reader goes through the record and remembers the first failure, after which its further reads do
 * nothing. fromJSON can therefore list its reads in a row and check for failure once, at the end.
 * Nested objects use the same Reader, so their failures end up in the same place.
 */
#include "ArdoFileProvider/Drives/Drive115UserInfo.h"

#include "Platform/Foundation/CocoaError.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Reads required members; the first one missing or mistyped is the error.
struct Reader {
    std::optional<std::string> failure;

    // Finds a key or records why it can't. A nullptr means that a failure is set, by this call or
    // an earlier one; otherwise the pointer leads into `object`, which must outlive it.
    const json* member(const json& object, const char* key) {
        // Keeps the first failure from being overwritten by those that follow from it.
        if (failure) return nullptr;
        if (!object.is_object()) {
            failure = std::string("\"") + key + "\" is not in an object";
            return nullptr;
        }
        auto found = object.find(key);
        if (found == object.end()) {
            failure = std::string("\"") + key + "\" is missing";
            return nullptr;
        }
        return &*found;
    }
    void read(const json& object, const char* key, std::string& out) {
        auto value = member(object, key);
        if (!value) return;
        if (!value->is_string())
            failure = std::string("\"") + key + "\" is not a text";
        else
            out = value->get<std::string>();
    }
    void read(const json& object, const char* key, int64_t& out) {
        auto value = member(object, key);
        if (!value) return;
        // The library counts unsigned values as integers too, so the upper bound needs its own
        // test: 9223372036854775807 is accepted, while 9223372036854775808 would not fit and is
        // refused. A float such as 1.0 is refused as well.
        if (!value->is_number_integer() ||
            (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT64_MAX)))
            failure = std::string("\"") + key + "\" is not a 64-bit integer";
        else
            out = value->get<int64_t>();
    }
    // Reads one space entry. A failure inside it names the inner key, "size" or "size_format", not
    // the entry that holds it.
    void read(const json& object, const char* key, Drive115SpaceDetailInfo& out) {
        auto value = member(object, key);
        if (!value) return;
        read(*value, "size", out.size);
        read(*value, "size_format", out.sizeFormat);
    }
};

// The ordered type writes keys in the order given here; the plain json type would sort them.
nlohmann::ordered_json detail(const Drive115SpaceDetailInfo& info) {
    return nlohmann::ordered_json{{"size", info.size}, {"size_format", info.sizeFormat}};
}

} // namespace

Result<Drive115UserInfo> Drive115UserInfo::fromJSON(const json& object) {
    Drive115UserInfo info;
    Reader reader;
    reader.read(object, "user_id", info.userID);
    reader.read(object, "user_name", info.userName);
    reader.read(object, "user_face_s", info.userFaceS);
    reader.read(object, "user_face_m", info.userFaceM);
    reader.read(object, "user_face_l", info.userFaceL);
    // If this object is missing, the failure is set and the "vip_info" lookup below returns
    // nullptr at once, so the error still names "rt_space_info".
    if (auto space = reader.member(object, "rt_space_info")) {
        reader.read(*space, "all_total", info.spaceInfo.allTotal);
        reader.read(*space, "all_remain", info.spaceInfo.allRemain);
        reader.read(*space, "all_use", info.spaceInfo.allUse);
    }
    if (auto vip = reader.member(object, "vip_info")) {
        reader.read(*vip, "level_name", info.vipInfo.levelName);
        reader.read(*vip, "expire", info.vipInfo.expire);
    }
    // The check must come after the last read. A partly filled info is dropped here and doesn't
    // reach the caller.
    if (reader.failure)
        return NSError(
            NSCocoaErrorDomain, 4864 /* NSCoderReadCorruptError */,
            {{NSLocalizedDescriptionKey, "The data couldn't be read because " + *reader.failure + "."}});
    return info;
}

std::string Drive115UserInfo::jsonText() const {
    nlohmann::ordered_json out;
    out["user_id"] = userID;
    out["user_name"] = userName;
    out["user_face_s"] = userFaceS;
    out["user_face_m"] = userFaceM;
    out["user_face_l"] = userFaceL;
    out["rt_space_info"] = nlohmann::ordered_json{{"all_total", detail(spaceInfo.allTotal)},
                                                  {"all_remain", detail(spaceInfo.allRemain)},
                                                  {"all_use", detail(spaceInfo.allUse)}};
    out["vip_info"] = nlohmann::ordered_json{{"level_name", vipInfo.levelName}, {"expire", vipInfo.expire}};
    return out.dump();
}
