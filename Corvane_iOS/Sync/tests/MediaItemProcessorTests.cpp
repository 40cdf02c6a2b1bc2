// The media-item zone's processor alone: appends and the final call fed in chosen orders, a
// delegate that holds each call until the test releases it, and the manual clock for the loop.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Sync/MediaItemProcessor.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/ClockSteps.h"
#include "tests/support/StoreFile.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

const std::string kTokenKey = "lumora.recordzone.mediaitem.zoneToken";

// Holds every call until released; answers `answer`.
class HoldingDelegate : public SyncEngineDelegate {
public:
    struct Call {
        std::string kind;
        std::vector<std::string> ids;
        std::vector<bool> enabled;
    };
    std::atomic<bool> answer{true};

    bool recordsCreated(const std::vector<CreatedRecordInfo>& records, CloudRecordType) override {
        return hold(of("created", records));
    }
    bool recordsUpdated(const std::vector<CreatedRecordInfo>& records, CloudRecordType) override {
        return hold(of("updated", records));
    }
    bool recordsDeleted(const std::vector<DeletedRecordInfo>& ids, CloudRecordType) override {
        Call call{"deleted", {}, {}};
        for (auto& i : ids)
            call.ids.push_back(i.recordID);
        return hold(std::move(call));
    }
    void iCloudStorageExceeded() override {}

    // Lets `n` more held calls (or all, now and later) return.
    void release(int n = 1) {
        std::lock_guard lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    static Call of(const char* kind, const std::vector<CreatedRecordInfo>& records) {
        Call call{kind, {}, {}};
        for (auto& r : records) {
            call.ids.push_back(r.record->CKRecordId().recordName);
            if (auto* m = dynamic_cast<const CloudSyncMediaItemRecord*>(r.record.get()))
                call.enabled.push_back(m->item().isEnable.value_or(true));
        }
        return call;
    }
    bool hold(Call call) {
        std::unique_lock lock(mutex_);
        calls_.push_back(std::move(call));
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_ || permits_ > 0; });
        if (!open_) --permits_;
        --held_;
        return answer.load();
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    int held_ = 0, permits_ = 0;
    bool open_ = false;
};

SyncItem mediaItem(const UUID& source = UUID(), bool enabled = true) {
    CloudSyncMediaItem value;
    value.id = UUID();
    value.fileSourceID = source;
    value.isEnable = enabled;
    value.updateDate = Date(100);
    return std::make_shared<CloudSyncMediaItemRecord>(value);
}
CreatedRecordInfo info(const SyncItem& item) {
    return {item, CloudRecordType::MediaItem};
}
std::string idOf(const SyncItem& item) {
    return item->CKRecordId().recordName;
}

class MediaItemProcessorTest : public testing::Test {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        UserDefaults::standard()->removeObject(kTokenKey);
        engine().resetForTesting();
        engine().setDelegate(delegate_);
        // As the engine leaves it at the start of a fetch.
        engine().inFetchingMediaItemProgress = true;
        CXLogger::configure({log_, FileManager::defaultManager().temporaryDirectory() + "/processor-logs-" +
                                       UUID().uuidString()});
        CXLogger::setDynamicLogLevel(CXLogger::errorFlag | CXLogger::warningFlag | CXLogger::infoFlag |
                                     CXLogger::debugFlag);
    }
    void TearDown() override {
        delegate_->releaseAll();
        if (processor_) {
            EXPECT_TRUE(MainLoop::runUntil([&] { return processor_->finished(); }, 30));
        }
        engine().resetForTesting();
        CXLogger::reset();
    }
    SyncEngine& engine() { return SyncEngine::shared(); }
    std::shared_ptr<MediaItemProcessor> make(bool launching = false) {
        processor_ = std::make_shared<MediaItemProcessor>(launching);
        return processor_;
    }
    int logged(const std::string& text) {
        CXLogger::flush();
        int n = 0;
        for (auto& line : log_->lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
    bool heldBecomes(int n) {
        return MainLoop::runUntil([&] { return delegate_->held() == n; }, 30);
    }
    std::shared_ptr<HoldingDelegate> delegate_ = std::make_shared<HoldingDelegate>();
    std::shared_ptr<MediaItemProcessor> processor_;
    std::shared_ptr<CapturedSystemLog> log_ = std::make_shared<CapturedSystemLog>();
};

// The loop starts one task a second and none while five are unfinished; each task takes what
// waited when it started. The final call starts one more whatever the count, and the token is
// stored only once every task has returned from its handler.
TEST_F(MediaItemProcessorTest, ALongFetchGoesInBatchesWithinTheBounds) {
    ScopedManualClock clock(100);
    auto p = make();
    std::vector<SyncItem> items;
    auto append = [&] {
        items.push_back(mediaItem());
        p->appendCreated(info(items.back()));
    };
    append();
    p->start();
    ASSERT_TRUE(heldBecomes(1)) << "records waiting at the start go at once";
    // The loop's second is measured from when its sleep began: the clock is stepped until the
    // task is seen. Each step starts at most one task, and only for waiting records.
    for (int second = 2; second <= 5; ++second) {
        append();
        ASSERT_TRUE(stepClockUntil(clock, MediaItemProcessor::processPeriod,
                                   [&] { return delegate_->held() == second; }));
    }
    EXPECT_EQ(p->currentConcurrentTaskCount(), 5);
    // Five unfinished: the next seconds start nothing, so what arrives meanwhile waits together.
    append();
    stepClockUntil(
        clock, MediaItemProcessor::processPeriod, [] { return false; }, 3);
    append();
    EXPECT_EQ(delegate_->calls().size(), 5u);
    delegate_->release();
    ASSERT_TRUE(stepClockUntil(clock, MediaItemProcessor::processPeriod,
                               [&] { return delegate_->calls().size() == 6; }));
    ASSERT_TRUE(heldBecomes(5));
    auto calls = delegate_->calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5].ids, (std::vector<std::string>{idOf(items[5]), idOf(items[6])}));

    // Records after the loop's last start: the final call gives them a sixth task at once.
    append();
    CKServerChangeToken token("store", 1, 7);
    p->notifyAllRecordsAppended(token);
    ASSERT_TRUE(heldBecomes(6));
    EXPECT_EQ(p->currentConcurrentTaskCount(), 6);
    EXPECT_EQ(delegate_->calls().back().ids, std::vector<std::string>{idOf(items[7])});
    delegate_->release(5);
    ASSERT_TRUE(heldBecomes(1));
    EXPECT_FALSE(engine().changeToken(RecordZone::mediaItem)) << "a batch is still being applied";
    EXPECT_TRUE(engine().inFetchingMediaItemProgress);
    delegate_->release();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p->finished(); }, 30));
    EXPECT_EQ(engine().changeToken(RecordZone::mediaItem), token);
    EXPECT_FALSE(engine().inFetchingMediaItemProgress);
    EXPECT_EQ(p->createdRecordCount(), 8);
    EXPECT_EQ(logged("[MediaItemProcessor] finished! ProcessCreatedRecord 8, ProcessUpdatedRecord 0, "
                     "ProcessDeletedRecord 0"),
              1);
    EXPECT_EQ(logged("[MediaItemProcessor] fire task at "), 6);
    EXPECT_EQ(logged("[MediaItemProcessor] fire task when notifyAllRecordsAppended at "), 1);
}

// Within a task: created, then updated, then deleted, each in one call, in the order appended.
TEST_F(MediaItemProcessorTest, OneTaskAppliesCreatedThenUpdatedThenDeleted) {
    auto p = make();
    auto a = mediaItem(), b = mediaItem(), c = mediaItem();
    p->appendDeleted({"GONE-1", CloudRecordType::MediaItem});
    p->appendUpdated(info(c));
    p->appendCreated(info(a));
    p->appendDeleted({"GONE-2", CloudRecordType::MediaItem});
    p->appendCreated(info(b));
    delegate_->releaseAll();
    p->notifyAllRecordsAppended(CKServerChangeToken("store", 1, 3));
    EXPECT_TRUE(p->waitUntilFinished());
    auto calls = delegate_->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, "created");
    EXPECT_EQ(calls[0].ids, (std::vector<std::string>{idOf(a), idOf(b)}));
    EXPECT_EQ(calls[1].kind, "updated");
    EXPECT_EQ(calls[2].kind, "deleted");
    EXPECT_EQ(calls[2].ids, (std::vector<std::string>{"GONE-1", "GONE-2"}));
    EXPECT_EQ(p->deletedRecordCount(), 2);
}

// The token moves only when a delegate applied every batch and the fetch ended with a token;
// otherwise the stored one stays. The fetch flag is cleared on every path.
TEST_F(MediaItemProcessorTest, TheTokenMovesOnlyAfterEveryBatchWasApplied) {
    const CKServerChangeToken stored("store", 1, 1), fresh("store", 1, 9);
    struct Case {
        const char* name;
        bool delegate, answer, unjudged, withToken, records;
        bool moves;
    } cases[] = {
        {"applied", true, true, false, true, true, true},
        {"an empty fetch", true, true, false, true, false, true},
        {"a handler answered false", true, false, false, true, true, false},
        {"no delegate", false, true, false, true, true, false},
        {"no delegate and nothing handed over", false, true, false, true, false, false},
        {"a record was not judged", true, true, true, true, true, false},
        {"a failed fetch without a token", true, true, false, false, true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine().saveZoneChangeToken(stored, RecordZone::mediaItem);
        engine().inFetchingMediaItemProgress = true;
        engine().setDelegate(c.delegate ? std::shared_ptr<SyncEngineDelegate>(delegate_) : nullptr);
        delegate_->answer = c.answer;
        delegate_->releaseAll();
        auto p = make();
        if (c.records) {
            p->appendCreated(info(mediaItem()));
            p->appendDeleted({"GONE", CloudRecordType::MediaItem});
        }
        if (c.unjudged) p->markUnapplied();
        p->notifyAllRecordsAppended(c.withToken ? std::optional(fresh) : std::nullopt);
        // Applied and moving differ only when the fetch ended without a token.
        EXPECT_EQ(p->waitUntilFinished(), c.moves || !c.withToken);
        EXPECT_EQ(engine().changeToken(RecordZone::mediaItem), c.moves ? fresh : stored);
        EXPECT_FALSE(engine().inFetchingMediaItemProgress);
        if (c.records) {
            EXPECT_EQ(p->createdRecordCount(), 1) << "counted, applied or not";
        }
    }
}

// A record appended after the final call (out of order) still gets a task, and the fetch ends
// only after it was applied.
TEST_F(MediaItemProcessorTest, AnAppendAfterTheFinalCallIsAppliedBeforeTheEnd) {
    auto p = make();
    auto first = mediaItem(), late = mediaItem();
    p->appendCreated(info(first));
    p->start();
    ASSERT_TRUE(heldBecomes(1));
    p->notifyAllRecordsAppended(CKServerChangeToken("store", 1, 4));
    p->appendUpdated(info(late));
    ASSERT_TRUE(heldBecomes(2));
    delegate_->release();
    ASSERT_TRUE(heldBecomes(1));
    EXPECT_FALSE(p->finished());
    delegate_->release();
    ASSERT_TRUE(p->waitUntilFinished());
    auto calls = delegate_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].ids, std::vector<std::string>{idOf(late)});
    EXPECT_TRUE(engine().changeToken(RecordZone::mediaItem));
}

// Media items of a cached file source take its switch; others pass unchanged.
TEST_F(MediaItemProcessorTest, ItemsOfADisabledSourceArriveDisabled) {
    auto path = freshStorePath("processor-sources");
    LocalDBManager store(std::make_unique<CoreDataStack>("Corvane", path));
    SyncCloudPushes::installOn(store);
    UUID provider, off, on;
    store.batchInsertFileSourceProviders({FileSourceProvider(provider, "NAS", FileSourceProviderType::SMB)});
    auto source = [&](const UUID& id, bool enabled) {
        FileSource s;
        s.id = id;
        s.name = s.path = "/films/" + id.uuidString();
        s.isEnable = enabled;
        s.providerId = provider;
        s.providerType = FileSourceProviderType::SMB;
        return s;
    };
    store.batchInsertFileSources({source(off, false), source(on, true)});
    engine().setPullStoreForTesting(&store);
    ASSERT_TRUE(engine().refreshCachedFileSources());
    auto p = make();
    p->appendCreated(info(mediaItem(off, true)));
    p->appendCreated(info(mediaItem(on, true)));
    p->appendUpdated(info(mediaItem(off, true)));
    p->appendCreated(info(mediaItem(UUID(), true)));
    delegate_->releaseAll();
    p->notifyAllRecordsAppended(std::nullopt);
    p->waitUntilFinished();
    auto calls = delegate_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].enabled, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(calls[1].enabled, std::vector<bool>{false});
    engine().setPullStoreForTesting(nullptr);
}

// The final call stops the loop at once, and the loop task lets go of the processor when it
// returns, so the processor goes with the engine's next fetch.
TEST_F(MediaItemProcessorTest, TheFinalCallStopsTheLoopWhichLetsGoOfTheProcessor) {
    ScopedManualClock clock(5);
    auto p = make();
    p->start();
    p->appendCreated(info(mediaItem()));
    delegate_->releaseAll();
    ASSERT_TRUE(stepClockUntil(clock, MediaItemProcessor::processPeriod,
                               [&] { return delegate_->calls().size() == 1; }));
    p->notifyAllRecordsAppended(std::nullopt);
    ASSERT_TRUE(p->waitUntilFinished());
    EXPECT_EQ(logged("[MediaItemProcessor] stopProcessing at "), 1);
    std::weak_ptr<MediaItemProcessor> weak = p;
    p.reset();
    processor_.reset();
    // No clock step: the stopped sleep ends by itself.
    ASSERT_TRUE(MainLoop::runUntil([&] { return weak.expired(); }, 30));
    EXPECT_TRUE(MainLoop::runUntil([&] { return logged("[MediaItemProcessor] deinit") == 1; }, 30));
}

} // namespace
