/*
 * Records arrival times per family under one mutex and tests each new arrival against the windows
 * that begin at earlier ones, keeping a line of text when a window holds too many.
 */
#include "tests/support/DriveFakeBudget.h"

#include <cmath>

void DriveFakeBudget::note(const std::string& family, const std::string& what) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    auto budget = budgets_.find(family);
    if (budget == budgets_.end()) return;
    auto& arrivals = arrivals_[family];
    arrivals.push_back(now);
    std::size_t last = arrivals.size() - 1;
    for (std::size_t first = 0; first < last; ++first) {
        double apart = std::chrono::duration<double>(now - arrivals[first] + deliveryAllowance).count();
        // With a budget of 2, an allowance of 0.5 s and a first arrival 0.2 s ago, ceil(0.7) + 1
        // is 2, so 4 requests are allowed and a fifth is an excess.
        auto allowed =
            static_cast<std::size_t>(budget->second) * static_cast<std::size_t>(std::ceil(apart) + 1);
        std::size_t sent = last - first + 1;
        if (sent > allowed) {
            excesses_.push_back(family + ": " + std::to_string(sent) + " requests within " +
                                std::to_string(std::chrono::duration<double>(now - arrivals[first]).count()) +
                                " s, at most " + std::to_string(allowed) + " allowed (" + what + ")");
            // Windows are tried from the widest down, and one line per arrival is enough.
            break;
        }
    }
}

std::vector<std::string> DriveFakeBudget::excesses() const {
    std::lock_guard lock(mutex_);
    return excesses_;
}

std::size_t DriveFakeBudget::count(const std::string& family) const {
    std::lock_guard lock(mutex_);
    auto found = arrivals_.find(family);
    return found == arrivals_.end() ? 0 : found->second.size();
}
