// The per-second call budgets of a drive API, as its fake enforces them. A client that refills
// B permits a second may send B at once and B more at each refill, so between any two requests
// of a family that arrive W seconds apart it sends at most B × (⌈W⌉ + 1) requests, the two
// included. Every arrival is checked against every earlier one of its family; part of W is
// allowed for delivery: half a second (new TLS connections on a loaded machine spread a burst
// that far), two under a sanitizer, whose handshakes on a loaded machine take seconds (a request
// sent at its permit then arrives just before the next one's). A client without a limiter, or
// drawing on another family's larger budget, sends its burst within that allowance and is
// caught; over a longer run the bound tends to B a second. Thread-safe.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DriveFakeBudget {
public:
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    static constexpr std::chrono::milliseconds deliveryAllowance{2000};
#else
    static constexpr std::chrono::milliseconds deliveryAllowance{500};
#endif

    explicit DriveFakeBudget(std::map<std::string, int> budgets) : budgets_(std::move(budgets)) {}

    // Notes one request of `family` now; families without a budget are not counted.
    void note(const std::string& family, const std::string& what);
    // One line per request that went over its family's budget.
    std::vector<std::string> excesses() const;
    // Requests of the family noted so far.
    std::size_t count(const std::string& family) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> budgets_;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> arrivals_;
    std::vector<std::string> excesses_;
};
