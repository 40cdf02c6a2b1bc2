#include "Corvane_iOS/Model/LastLoadSubtitle.h"

#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

void to_json(nlohmann::json& j, const LastLoadSubtitle& v) {
    j = nlohmann::json::object();
    put(j, "url", v.url);
    put(j, "internalId", v.internalId);
    put(j, "isExternal", v.isExternal);
    put(j, "isOnline", v.isOnline);
}

void from_json(const nlohmann::json& j, LastLoadSubtitle& v) {
    ModelCoding::requireObject(j);
    get(j, "url", v.url);
    get(j, "internalId", v.internalId);
    get(j, "isExternal", v.isExternal);
    get(j, "isOnline", v.isOnline);
}
