#pragma once
// The metadata proxy fake that the shared proxy client of a test program talks to (the library
// store scrapes the files it saves). Started on first use, before the shared client is made:
// the client reads its host, identifier and key from the settings once, and reaches the fake
// through the resolver's cached address.

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/ScrapperProxyFake.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

inline ScrapperProxyFake& sharedScrapperProxy() {
    static ScrapperProxyFake proxy;
    static const bool configured = [] {
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        CXDefaults::set(std::optional<std::string>(proxy.apiHost()), AppConstants::kScrapperApiHost);
        CXDefaults::set(std::optional<std::string>(ScrapperProxyFake::apiKey()),
                        AppConstants::kScrapperApiKey);
        CXDefaults::set(std::optional<std::string>(ScrapperProxyFake::apiKeySecret()),
                        AppConstants::kScrapperApiKeySecret);
        auto& cache = DNSResolver::shared().resolvedCached;
        cache->set(proxy.hostName(), std::string("127.0.0.1"));
        cache->get(proxy.hostName());
        ScrapperServerApiV2::shared();
        for (const char* key : {AppConstants::kScrapperApiHost, AppConstants::kScrapperApiKey,
                                AppConstants::kScrapperApiKeySecret})
            CXDefaults::set(std::optional<std::string>(), key);
        return true;
    }();
    (void)configured;
    return proxy;
}

// The bodies of the hash reports the proxy received, from `first` on.
inline std::vector<nlohmann::json> scrapperReports(size_t first) {
    std::vector<nlohmann::json> bodies;
    size_t seen = 0;
    for (const auto& request : sharedScrapperProxy().requests("scrape/hash"))
        if (request.method == "POST" && seen++ >= first)
            bodies.push_back(nlohmann::json::parse(request.body));
    return bodies;
}
