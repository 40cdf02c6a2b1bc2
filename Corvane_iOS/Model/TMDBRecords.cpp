/*
 * Builds a credit from one JSON object under the job its caller has chosen; apart from the id, a
 * missing field never refuses it.
 */
#include "Corvane_iOS/Model/TMDBRecords.h"

#include <nlohmann/json.hpp>


std::optional<TMDBCredit> TMDBCredit::fromJSON(const nlohmann::json& object, CreditJob job) {
    if (!object.is_object()) return std::nullopt;
    auto id = object.find("id");
    if (id == object.end() || !id->is_number_integer()) return std::nullopt;
    // A JSON null or a number counts as missing, since get<std::string>() would throw on it.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    TMDBCredit credit;
    credit.personId = id->get<int64_t>();
    credit.creditId = text("credit_id");
    credit.name = text("name");
    credit.profilePath = text("profile_path");
    credit.characterName = text("character");
    auto gender = object.find("gender");
    // 0 also results when the gender is missing or not an integer.
    credit.gender = (gender != object.end() && gender->is_number_integer()) ? gender->get<int64_t>() : 0;
    credit.job = job;
    return credit;
}
