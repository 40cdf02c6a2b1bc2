#pragma once
// A drive API's per-second call budgets, one permit counter per call family, over
// PermitLimiter: every family is refilled to its budget each second of the shared clock and its
// parked callers resume first in, first out. One limiter per drive for the whole process (all
// accounts and providers share it), made on first use, exactly once; tests start from a fresh
// one with resetShared().

#include "Platform/Dispatch/PermitLimiter.h"

#include <array>
#include <functional>
#include <memory>

template <class Family, std::size_t Families> class DriveFamilyQPSFactory {
public:
    explicit DriveFamilyQPSFactory(const std::array<int64_t, Families>& budgets) {
        std::vector<PermitLimiter::Kind> kinds;
        for (auto budget : budgets)
            kinds.push_back({budget, 1});
        limiter_ = PermitLimiter::make(std::move(kinds));
    }

    // Calls `resume` once a permit of the family is held: at once on this thread while one is
    // left, else on the refill's queue in arrival order.
    void consume(Family family, std::function<void()> resume) {
        limiter_->consume(static_cast<std::size_t>(family), std::move(resume));
    }
    // The family's permits left this second; negative while callers are parked.
    int64_t signal(Family family) const { return limiter_->counter(static_cast<std::size_t>(family)); }
    std::size_t waiting(Family family) const { return limiter_->parked(static_cast<std::size_t>(family)); }
    const std::shared_ptr<PermitLimiter>& limiter() const { return limiter_; }

private:
    std::shared_ptr<PermitLimiter> limiter_;
};
