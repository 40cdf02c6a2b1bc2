/*
 * Translates credit jobs between the enumeration, their stored text and their display title. Two
 * arrays indexed by the enumerator hold the texts, and the JSON functions go through the same
 * raw-text conversions.
 */
#include "Corvane_iOS/Model/CreditJob.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/ModelCoding.h"

#include <array>

namespace {
// Both arrays follow the enumerators' order: Writer is 2, so it reads "writer" and the Writer
// title key. A new job needs its entry at the same position in each.
constexpr std::array<const char*, 6> kJobNames{"director", "producer", "writer",
                                               "novel",    "cast",     "guest star"};
constexpr std::array<const char*, 6> kJobTitleKeys{
    "MediaItemDetail.Cast.Job.Director", "MediaItemDetail.Cast.Job.Producer",
    "MediaItemDetail.Cast.Job.Writer",   "MediaItemDetail.Cast.Job.Novel",
    "MediaItemDetail.Cast.Job.Cast",     "MediaItemDetail.Cast.Job.GuestStar"};
} // namespace

std::optional<CreditJob> CreditJobFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < kJobNames.size(); ++i)
        if (raw == kJobNames[i]) return static_cast<CreditJob>(i);
    return std::nullopt;
}

std::string rawValue(CreditJob job) {
    // The index is not checked, so the job must be one of the declared enumerators.
    return kJobNames[static_cast<size_t>(job)];
}

std::string localizedTitle(CreditJob job) {
    return localized(kJobTitleKeys[static_cast<size_t>(job)]);
}

void to_json(nlohmann::json& j, CreditJob value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, CreditJob& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto job = CreditJobFromRawValue(text);
    if (!job) ModelCoding::fail("no credit job named \"" + text + "\"");
    // Assigned only once the text has been matched to a job.
    value = *job;
}
