#pragma once
// Stand-in until the sync engine lands: the network flag it reads before network work and the
// first-network follow-up it runs once. The detector's default services point here; the sync
// engine replaces both through NetworkInfoDetector::Services.

#include <atomic>

struct SyncNetworkStandIn {
    static SyncNetworkStandIn& shared() {
        static SyncNetworkStandIn instance;
        return instance;
    }
    std::atomic<bool> isNetworkAvaliable{false};
    std::atomic<int> firstNetworkFollowUps{0};
};
