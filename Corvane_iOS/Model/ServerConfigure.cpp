// The remote configuration's JSON form, apart from its download so that it can be tried alone.
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ServerConfigManager.h"

namespace {

// Must name the same four keys that from_json reads, so that none of them also stays in others.
constexpr const char* kFields[] = {"minimum_version", "minimum_ios_version", "ios_upgrade_url", "app_id"};

} // namespace

void to_json(nlohmann::json& j, const ServerConfigure& v) {
    // The unread entries go in first and the four fields are put over them; an others that is not
    // an object counts as empty.
    j = v.others.is_object() ? v.others : nlohmann::json::object();
    ModelCoding::put(j, "minimum_version", v.minimum_version);
    ModelCoding::put(j, "minimum_ios_version", v.minimum_ios_version);
    ModelCoding::put(j, "ios_upgrade_url", v.ios_upgrade_url);
    ModelCoding::put(j, "app_id", v.app_id);
}

void from_json(const nlohmann::json& j, ServerConfigure& v) {
    ModelCoding::requireObject(j);
    ModelCoding::get(j, "minimum_version", v.minimum_version);
    ModelCoding::get(j, "minimum_ios_version", v.minimum_ios_version);
    ModelCoding::get(j, "ios_upgrade_url", v.ios_upgrade_url);
    ModelCoding::get(j, "app_id", v.app_id);
    // A document with "app_id" and "products" leaves only "products" here.
    v.others = j;
    for (const char* field : kFields)
        v.others.erase(field);
}
