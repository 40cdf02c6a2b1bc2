#pragma once
// The one hand-over of the library store's pushes to the sync engine. A push only queues its
// work and returns; the work runs on one serial queue, so pushes reach SyncEngine::submitTask
// in the order they were made, each once the one before it has been submitted. Two pushes of
// one record therefore never overtake each other, and an older value cannot land in the cloud
// after a newer one. Thread-safe; the work waits for the cloud on a pool thread.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/Sync/SyncTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchQueue;

// What one push hands to the engine.
struct CloudPushSubmission {
    std::string operation; // the push's name, such as "addPlaylistToCloud"
    std::vector<SyncItem> items;
    CloudAction action = CloudAction::save;
    bool mergeSubmission = false;
};

class CloudPushChannel {
public:
    static CloudPushChannel& shared();

    // The push's log texts, each followed by its outcome; no success line when it is null.
    struct Texts {
        const char* success;
        const char* failure;
    };
    // Queues `build`, which runs on the channel and gives the submission, or none to end the
    // push silently. A submission without items is not handed to the engine and logs no
    // success, only that there was nothing to send.
    void push(std::function<std::optional<CloudPushSubmission>()> build, Texts texts);
    // Returns once every push queued before the call has ended. Never call it from a push.
    void waitUntilIdle();
    // The same, given up when the shared clock reaches `deadline` (a quitting app must not wait
    // for a cloud that never answers); true when every earlier push had ended by then.
    bool waitUntilIdle(double deadline);

    // Shows each submission to `observer` on the channel just before it is handed over, until
    // the handle is released (tests and benchmarks).
    using Observer = std::function<void(const CloudPushSubmission&)>;
    std::shared_ptr<void> observe(Observer observer);

private:
    CloudPushChannel();
    template <class> friend class NoDestructor;
    struct Observers;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<Observers> observers_;
};
