#pragma once
// Points the app's Trakt client at a Trakt fake and signs it in through the code exchange.

#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/TraktFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

inline TraktClient::Configuration traktConfiguration(const TraktFake& fake, double timeout = 60) {
    TraktClient::Configuration configuration;
    configuration.clientId = "lumora-test-client";
    configuration.clientSecret = "lumora-test-secret";
    configuration.redirectURI = "lumora://trakt-oauth";
    configuration.baseURL = fake.baseURL();
    configuration.requestTimeout = timeout;
    return configuration;
}

// Signs `client` in at `fake`; false when the exchange failed or never answered.
inline bool signInTrakt(TraktClient& client, TraktFake& fake, double timeout = 60) {
    client.signOut();
    client.configure(traktConfiguration(fake, timeout));
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto failed = std::make_shared<std::atomic<bool>>(false);
    client.exchangeCode("code-1", [answered, failed](std::optional<NSError> error) {
        *failed = error.has_value();
        ++*answered;
    });
    return MainLoop::runUntil([&] { return *answered > 0; }, 30) && !*failed && client.isSignedIn();
}
