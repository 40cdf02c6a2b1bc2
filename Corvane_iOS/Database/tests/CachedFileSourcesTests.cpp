// The sync engine's cached source list follows the store: every add, change and delete of a
// source that the store hands to sync reloads it.
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Sync/SyncEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Read once the store's hand-over to sync has passed every write so far: the list reloads there.
std::optional<FileSource> cached(const UUID& id) {
    CloudPushChannel::shared().waitUntilIdle();
    auto sources = SyncEngine::shared().cachedFileSources();
    auto found =
        std::find_if(sources.begin(), sources.end(), [&](const FileSource& s) { return s.id == id; });
    return found == sources.end() ? std::nullopt : std::optional<FileSource>(*found);
}

TEST(CachedFileSources, AddsChangesAndDeletesReloadTheList) {
    auto& store = LocalDBManager::shared();
    SyncCloudPushes::installOn(store);
    struct Case {
        FileSourceProviderType kind;
        std::optional<std::string> share;
    };
    for (const Case& c : {Case{FileSourceProviderType::Local, std::nullopt},
                          Case{FileSourceProviderType::SMB, std::string("media")}}) {
        SCOPED_TRACE(rawValue(c.kind));
        FileSourceProvider account(UUID(), "account", c.kind);
        auto source = store.addFileSource("Films", "/tmp/cached-" + UUID().uuidString(), account, c.share);
        ASSERT_TRUE(source.ok());
        ASSERT_TRUE(cached(source->id)) << "an added source is cached";

        FileSource off = *source;
        off.isEnable = false;
        ASSERT_TRUE(store.updateFileSource(off));
        ASSERT_TRUE(cached(source->id));
        EXPECT_FALSE(cached(source->id)->isEnable) << "a change is cached";

        store.deleteFileSource(source->id);
        EXPECT_FALSE(cached(source->id)) << "a deleted source leaves the list";
    }
    FileSourceProvider nas(UUID(), "nas", FileSourceProviderType::SMB);
    auto a = store.addFileSource("A", "/a", nas, std::string("one"));
    auto b = store.addFileSource("B", "/b", nas, std::string("two"));
    ASSERT_TRUE(a.ok() && b.ok());
    store.deleteFileSources(nas.id, {*a, *b}, false);
    EXPECT_FALSE(cached(a->id));
    EXPECT_FALSE(cached(b->id));
}

} // namespace
