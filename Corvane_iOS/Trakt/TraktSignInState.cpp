/*
 * Keeps one pending sign-in state and its expiry in the preferences: begin() writes the pair,
 * accept() compares the state and removes both. They share the two keys, so a second begin()
 * replaces the first state and only the newest can be accepted.
 */
#include "Corvane_iOS/Trakt/TraktSignInState.h"

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/Crypto.h"

namespace {
constexpr const char* traktStateKey = "TraktSignInState";
constexpr const char* traktStateExpiryKey = "TraktSignInStateExpiry";
} // namespace

TraktSignInState& TraktSignInState::shared() {
    // Never destroyed: a sign-in answer may arrive while the process exits.
    static auto& state = *new TraktSignInState(UserDefaults::standard());
    return state;
}

std::string TraktSignInState::begin() {
    std::string state;
    if (auto bytes = Crypto::randomBytes(16)) state = Data(bytes->data(), bytes->size()).hexString(false);
    // Without random bytes the state stays empty; clearing the earlier pair means no older state
    // can be accepted after this begin().
    if (state.empty()) {
        defaults_->removeObject(traktStateKey);
        defaults_->removeObject(traktStateExpiryKey);
    } else {
        defaults_->set(state, traktStateKey);
        defaults_->set(Date::fromTimeIntervalSinceNow(lifetimeSeconds), traktStateExpiryKey);
    }
    defaults_->synchronize();
    return state;
}

bool TraktSignInState::accept(const std::string& state) {
    auto pending = defaults_->string(traktStateKey);
    auto expiry = defaults_->date(traktStateExpiryKey);
    // A mismatch returns before anything is removed, so a wrong callback leaves the real sign-in
    // pending.
    if (!pending || pending->empty() || state != *pending) return false;
    // Used up even when it came too late: a stale sign-in is started again.
    defaults_->removeObject(traktStateKey);
    defaults_->removeObject(traktStateExpiryKey);
    defaults_->synchronize();
    return expiry && Date::now() < *expiry;
}
