#pragma once
// Stand-in until the start-up flow lands: the first-network follow-up it runs once. The
// detector's default services count it here (the network flag is the engine's).

#include <atomic>

struct SyncNetworkStandIn {
    static SyncNetworkStandIn& shared() {
        static SyncNetworkStandIn instance;
        return instance;
    }
    std::atomic<int> firstNetworkFollowUps{0};
};
