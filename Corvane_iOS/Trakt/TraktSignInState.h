#pragma once
// The Trakt sign-in in flight: its callback must carry the state this sign-in made, so a
// callback forged by another app or page is refused. The state is kept in the preferences
// (the browser may come back after the app was restarted) and lapses after ten minutes.

#include <memory>
#include <string>

class UserDefaults;

class TraktSignInState {
public:
    static constexpr double lifetimeSeconds = 600;

    static TraktSignInState& shared();
    explicit TraktSignInState(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}
    // A fresh random state for a new sign-in (replaces any earlier one).
    std::string begin();
    // True once for the matching, unexpired state; the state is then used up.
    bool accept(const std::string& state);

private:
    std::shared_ptr<UserDefaults> defaults_;
};
