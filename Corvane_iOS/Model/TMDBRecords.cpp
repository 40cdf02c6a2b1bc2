#include "Corvane_iOS/Model/TMDBRecords.h"

#include "Corvane_iOS/Model/ModelCoding.h"

#include <array>

namespace {
constexpr std::array<const char*, 6> kJobNames{"director", "producer", "writer", "novel", "cast", "guest star"};
}

std::optional<CreditJob> CreditJobFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < kJobNames.size(); ++i)
        if (raw == kJobNames[i]) return static_cast<CreditJob>(i);
    return std::nullopt;
}

std::string rawValue(CreditJob job) { return kJobNames[static_cast<size_t>(job)]; }

void to_json(nlohmann::json& j, CreditJob value) { j = rawValue(value); }

void from_json(const nlohmann::json& j, CreditJob& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto job = CreditJobFromRawValue(text);
    if (!job) ModelCoding::fail("no credit job named \"" + text + "\"");
    value = *job;
}

std::optional<TMDBCredit> TMDBCredit::fromJSON(const nlohmann::json& object, CreditJob job) {
    if (!object.is_object()) return std::nullopt;
    auto id = object.find("id");
    if (id == object.end() || !id->is_number_integer()) return std::nullopt;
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
    credit.gender = (gender != object.end() && gender->is_number_integer()) ? gender->get<int64_t>() : 0;
    credit.job = job;
    return credit;
}
