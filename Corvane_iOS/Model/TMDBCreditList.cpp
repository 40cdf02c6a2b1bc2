/*
 * Builds one flat credit list in two passes, cast first and crew second, skipping an entry that
 * gives no credit without ending the list.
 */
#include "Corvane_iOS/Model/TMDBCreditList.h"

#include "Corvane_iOS/Model/TMDBJSON.h"

std::vector<TMDBCredit> tmdbCreditList(const nlohmann::json& source, const char* castKey, CreditJob castJob) {
    using namespace TMDBJSON;
    std::vector<TMDBCredit> list;
    // One element that is no object makes the whole cast count as missing; the crew is still read.
    if (const json* cast = listOfObjects(source, castKey))
        for (const auto& entry : *cast)
            if (has(entry, "id"))
                if (auto credit = TMDBCredit::fromJSON(entry, castJob)) list.push_back(std::move(*credit));
    if (const json* crew = listOfObjects(source, "crew"))
        for (const auto& entry : *crew) {
            auto job = text(entry, "job");
            if (!job || !has(entry, "id")) continue;
            auto kind = CreditJobFromRawValue(lowercased(*job));
            // A crew job text that maps to one of these two kinds is dropped, so it cannot pass
            // for an entry of the cast list.
            if (!kind || *kind == CreditJob::Cast || *kind == CreditJob::GuestStar) continue;
            if (auto credit = TMDBCredit::fromJSON(entry, *kind)) list.push_back(std::move(*credit));
        }
    return list;
}
