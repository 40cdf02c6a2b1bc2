#include "Corvane_iOS/Model/TMDBRecords.h"

#include "Corvane_iOS/Model/ModelCoding.h"

#include <array>
#include <cctype>

namespace {
constexpr std::array<const char*, 6> kJobNames{"director", "producer", "writer",
                                               "novel",    "cast",     "guest star"};
}

std::optional<CreditJob> CreditJobFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < kJobNames.size(); ++i)
        if (raw == kJobNames[i]) return static_cast<CreditJob>(i);
    return std::nullopt;
}

std::string rawValue(CreditJob job) {
    return kJobNames[static_cast<size_t>(job)];
}

void to_json(nlohmann::json& j, CreditJob value) {
    j = rawValue(value);
}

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

std::vector<TMDBGenres> TMDBGenres::listFromJSON(const nlohmann::json& genres) {
    std::vector<TMDBGenres> list;
    if (!genres.is_array()) return list;
    for (const auto& entry : genres) {
        if (!entry.is_object()) continue;
        auto id = entry.find("id");
        if (id == entry.end() || !id->is_number_integer()) continue;
        TMDBGenres genre;
        genre.id = id->get<int64_t>();
        if (auto name = entry.find("name"); name != entry.end() && name->is_string())
            genre.name = name->get<std::string>();
        list.push_back(std::move(genre));
    }
    return list;
}

std::vector<TMDBCredit> TMDBCredit::listFromJSON(const nlohmann::json& credits) {
    std::vector<TMDBCredit> list;
    if (!credits.is_object()) return list;
    auto each = [&](const char* key, auto visit) {
        auto array = credits.find(key);
        if (array == credits.end() || !array->is_array()) return;
        for (const auto& entry : *array)
            visit(entry);
    };
    each("cast", [&](const nlohmann::json& e) {
        if (auto c = fromJSON(e, CreditJob::Cast)) list.push_back(std::move(*c));
    });
    each("guest_stars", [&](const nlohmann::json& e) {
        if (auto c = fromJSON(e, CreditJob::GuestStar)) list.push_back(std::move(*c));
    });
    each("crew", [&](const nlohmann::json& e) {
        auto job = e.is_object() ? e.find("job") : e.end();
        if (!e.is_object() || job == e.end() || !job->is_string()) return;
        std::string text = job->get<std::string>();
        for (auto& ch : text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        auto kind = CreditJobFromRawValue(text);
        if (!kind || *kind == CreditJob::Cast || *kind == CreditJob::GuestStar) return;
        if (auto c = fromJSON(e, *kind)) list.push_back(std::move(*c));
    });
    return list;
}
