#pragma once
// The credit-list rule of the TMDB readers: a cast list, then the kept crew.

#include "Corvane_iOS/Model/TMDBRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

// The list of objects at `castKey` ("cast", or an episode's "guest_stars") as `castJob`, then the
// "crew" entries whose "job", lower-cased, is director, producer, writer or novel, each in
// delivered order. An entry needs an "id" key, and a credit is made only for an integer one.
std::vector<TMDBCredit> tmdbCreditList(const nlohmann::json& source, const char* castKey = "cast",
                                       CreditJob castJob = CreditJob::Cast);
