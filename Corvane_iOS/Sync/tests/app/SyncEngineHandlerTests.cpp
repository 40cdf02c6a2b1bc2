// The store's handlers of the engine's events against the real library store: each kind's batch
// reaches its writer and the handler answers with the writer's outcome; a list that is not of
// the kind, or a writer that fails, answers false; deletions turn record names into the kind's
// keys, and a deleted parent leaves the trusted list before its local delete.

#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/SharedUI/BlockUIViewController.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Corvane_iOS/Sync/SyncEngineDelegate.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Corvane_iOS/Sync/tests/CloudApplyFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <functional>

namespace {

using Type = CloudRecordType;

class SyncEngineHandlers : public CloudApplyTest {
public:
    void SetUp() override {
        CloudApplyTest::SetUp();
        delegate = std::make_shared<LocalDBManagerSyncDelegate>(*manager);
        RelationTrustManager::shared().saveRecords({});
    }
    void TearDown() override {
        RelationTrustManager::shared().saveRecords({});
        delegate.reset();
        CloudApplyTest::TearDown();
    }
    // A handler runs off the main thread, as the engine calls it; the main queue keeps turning
    // meanwhile for the writers' announcements.
    std::optional<bool> handled(std::function<bool()> call) {
        auto task = Task<bool>::detached(std::move(call));
        if (!MainLoop::runUntil([&] { return task.isFinished(); }, kWait)) return std::nullopt;
        return task.value();
    }
    std::optional<bool> created(std::vector<SyncItem> values, Type type) {
        return handled([=, this] { return delegate->recordsCreated(infos(values, type), type); });
    }
    std::optional<bool> updated(std::vector<SyncItem> values, Type type) {
        return handled([=, this] { return delegate->recordsUpdated(infos(values, type), type); });
    }
    std::optional<bool> deleted(std::vector<std::string> names, Type type) {
        return handled([=, this] {
            std::vector<DeletedRecordInfo> ids;
            for (auto& name : names)
                ids.push_back({name, type});
            return delegate->recordsDeleted(ids, type);
        });
    }
    static std::vector<CreatedRecordInfo> infos(const std::vector<SyncItem>& values, Type type) {
        std::vector<CreatedRecordInfo> out;
        for (auto& v : values)
            out.push_back({v, type});
        return out;
    }
    template <class V> static SyncItem valueRecord(V v) {
        return std::make_shared<SyncValue<V>>(std::move(v));
    }
    // A plain video of the stored sample source: no metadata server is asked for it.
    static CloudSyncMediaItem plainItem(const std::string& name) {
        CloudSyncMediaItem v;
        v.id = UUID();
        v.fileSourceID = samples::fileSource(true).id;
        v.fileSourceProviderID = samples::fileSource(true).providerId;
        v.fileSourceProviderType = samples::fileSource(true).providerType;
        v.path = "/share/Movies/" + name;
        v.fileName = name;
        v.type = MediaType::Video;
        v.isEnable = true;
        v.createDate = v.updateDate = samples::at(10);
        return v;
    }
    std::shared_ptr<LocalDBManagerSyncDelegate> delegate;
};

// Every kind: a created batch is stored by its writer, and the deletion of its record name takes
// the row away again; both answer true.
TEST_F(SyncEngineHandlers, EachKindsBatchIsStoredByItsWriterAndDeletedByItsName) {
    auto item = plainItem("a.mkv");
    auto favorite = samples::favorite(true);
    struct Case {
        Type type;
        SyncItem value;
        std::function<int64_t()> count;
    };
    const Case cases[] = {
        {Type::FileSourceProvider, valueRecord(samples::provider(true)),
         [&] { return rows<FileSourceProviderEntity>(); }},
        {Type::FileSource, std::make_shared<FileSourceRecord>(samples::fileSource(true)),
         [&] { return rows<FileSourceEntity>(); }},
        {Type::MediaItem, std::make_shared<CloudSyncMediaItemRecord>(item),
         [&] { return rows<MediaItemEntity>(); }},
        {Type::Playlist, valueRecord(samples::playlist(true)), [&] { return rows<PlaylistEntity>(); }},
        {Type::PlaylistMediaItem, valueRecord(samples::entry(true)),
         [&] { return rows<PlaylistMediaItemEntity>(); }},
        {Type::FavoriteMediaItem, valueRecord(favorite), [&] { return rows<FavoriteMediaItemEntity>(); }},
        {Type::MediaServer, valueRecord(samples::mediaServer(true)),
         [&] { return rows<MediaServerEntity>(); }},
        {Type::HomeResource, valueRecord(samples::homeRow(true)), [&] { return rows<HomeResourceEntity>(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(cloudRecordTypeName(c.type));
        auto before = c.count();
        EXPECT_EQ(created({c.value}, c.type), std::optional<bool>(true));
        EXPECT_EQ(c.count(), before + 1);
    }
    // Children first, as the engine orders deletions.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        SCOPED_TRACE(cloudRecordTypeName(c->type));
        auto stored = c->count();
        EXPECT_EQ(deleted({c->value->CKRecordId().recordName}, c->type), std::optional<bool>(true));
        EXPECT_EQ(c->count(), stored - 1);
    }
}

// An update of two media items reaches the writer as one batch in order, and an updated
// synchronous kind is written over its row.
TEST_F(SyncEngineHandlers, UpdatesReachTheirWritersAndOverwriteTheRows) {
    insert<FileSourceProviderEntity>(samples::provider(true));
    insert<FileSourceEntity>(samples::fileSource(true));
    auto first = plainItem("a.mkv"), second = plainItem("b.mkv");
    ASSERT_EQ(created({std::make_shared<CloudSyncMediaItemRecord>(first),
                       std::make_shared<CloudSyncMediaItemRecord>(second)},
                      Type::MediaItem),
              std::optional<bool>(true));
    first.watched = second.watched = true;
    first.updateDate = second.updateDate = samples::at(20);
    EXPECT_EQ(updated({std::make_shared<CloudSyncMediaItemRecord>(first),
                       std::make_shared<CloudSyncMediaItemRecord>(second)},
                      Type::MediaItem),
              std::optional<bool>(true));
    for (auto& id : {first.id, second.id}) {
        auto stored = manager->fetchCloudSyncMediaItem(id);
        ASSERT_TRUE(stored.ok() && stored->has_value());
        EXPECT_TRUE((*stored)->watched);
        EXPECT_EQ((*stored)->updateDate, samples::at(20));
    }

    auto playlist = samples::playlist(true);
    ASSERT_EQ(created({valueRecord(playlist)}, Type::Playlist), std::optional<bool>(true));
    playlist.name = "Late night";
    playlist.updateDate = samples::at(50);
    EXPECT_EQ(updated({valueRecord(playlist)}, Type::Playlist), std::optional<bool>(true));
    auto stored = manager->fetchPlaylist(playlist.id);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    EXPECT_EQ((*stored)->name, "Late night");
}

// A list whose values are not of the batch's kind is applied nowhere and answered false, for the
// synchronous and the awaited kinds alike; an empty list is handed over and answered true.
TEST_F(SyncEngineHandlers, AListOfAnotherKindIsNotAppliedAndAnsweredFalse) {
    auto playlist = valueRecord(samples::playlist(true));
    auto favorite = valueRecord(samples::favorite(true));
    for (auto type : {Type::FileSource, Type::HomeResource, Type::FavoriteMediaItem, Type::MediaItem,
                      Type::PlaylistMediaItem}) {
        SCOPED_TRACE(cloudRecordTypeName(type));
        EXPECT_EQ(created({favorite, playlist}, type), std::optional<bool>(false));
        EXPECT_EQ(updated({playlist}, type), std::optional<bool>(false));
    }
    EXPECT_EQ(rows<PlaylistEntity>(), 0);
    EXPECT_EQ(rows<FavoriteMediaItemEntity>(), 0);
    EXPECT_EQ(created({}, Type::FileSource), std::optional<bool>(true));
    EXPECT_EQ(created({}, Type::PlaylistMediaItem), std::optional<bool>(true));
}

// A writer that fails is the handler's answer: the synchronous, the awaited and the delete kinds.
TEST_F(SyncEngineHandlers, AFailedWriterIsTheHandlersAnswer) {
    insert<PlaylistEntity>(samples::playlist(true));
    renameAside("PlaylistEntity");
    auto other = samples::playlist(true);
    other.id = UUID();
    EXPECT_EQ(created({valueRecord(other)}, Type::Playlist), std::optional<bool>(false));
    EXPECT_EQ(deleted({samples::playlist(true).id.uuidString()}, Type::Playlist), std::optional<bool>(false));
    renameAside("FavoriteMediaItemEntity");
    EXPECT_EQ(created({valueRecord(samples::favorite(true))}, Type::FavoriteMediaItem),
              std::optional<bool>(false));
}

// Names that are no key of the kind are dropped and the rest deleted, in either case of hex
// digits; a batch of none but such names still runs the delete and answers its true.
TEST_F(SyncEngineHandlers, DeletionsTurnRecordNamesIntoTheKindsKeys) {
    seedHomeRow(MediaDisplayType::allTVShows, 1);
    seedHomeRow(MediaDisplayType::favorite, 2);
    EXPECT_EQ(deleted({"3", "13", "x"}, Type::HomeResource), std::optional<bool>(true));
    EXPECT_FALSE(manager->fetchHomeResourceDisplayType(MediaDisplayType::allTVShows)->has_value());
    EXPECT_TRUE(manager->fetchHomeResourceDisplayType(MediaDisplayType::favorite)->has_value());

    auto playlist = samples::playlist(true);
    insert<PlaylistEntity>(playlist);
    auto lower = playlist.id.uuidString();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(deleted({"not a uuid", lower}, Type::Playlist), std::optional<bool>(true));
    EXPECT_EQ(rows<PlaylistEntity>(), 0);
    EXPECT_EQ(deleted({"7", "nothing"}, Type::MediaServer), std::optional<bool>(true));
}

// A provider or file source deleted in the cloud is no longer trusted to be there, also when its
// local delete then fails; other parents stay trusted.
TEST_F(SyncEngineHandlers, ADeletedParentLeavesTheTrustedListEvenWhenItsDeleteFails) {
    UUID kept, provider;
    auto source = samples::fileSource(true);
    insert<FileSourceEntity>(source);
    for (auto& id : {kept, provider, source.id})
        RelationTrustManager::shared().addRecord(id);
    renameAside("FileSourceEntity");
    EXPECT_EQ(deleted({source.id.uuidString()}, Type::FileSource), std::optional<bool>(false));
    EXPECT_EQ(deleted({provider.uuidString()}, Type::FileSourceProvider), std::optional<bool>(false));
    EXPECT_EQ(RelationTrustManager::shared().loadRecords(), std::vector<UUID>{kept});
    // Only the parent kinds touch the list.
    RelationTrustManager::shared().addRecord(source.id);
    EXPECT_EQ(deleted({source.id.uuidString()}, Type::Playlist), std::optional<bool>(true));
    EXPECT_EQ(RelationTrustManager::shared().loadRecords(), (std::vector<UUID>{kept, source.id}));
}

// A full cloud storage ends the migration screen and tells the user, on a later turn of the main
// queue than the call.
TEST_F(SyncEngineHandlers, AFullCloudStorageEndsTheMigrationScreenAndShowsTheAlert) {
    registerKitInterfaceFiles();
    HeadlessHost host;
    auto app = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = app;
    app->connectedWindowScene = host.scene();
    auto root = UIViewController::make();
    host.setRoot(root);
    auto block = std::make_shared<BlockUIViewController>();
    block->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    root->present(block, false);
    block->hasShown = true;
    host.advance(0.4);
    app->migrateBlockVC = block;
    ASSERT_TRUE(block->loadingAnimationView->isAnimationPlaying());

    delegate->iCloudStorageExceeded();
    auto alert = CXAlert::shared();
    EXPECT_NE(alert->superview(), host.window().get());
    host.advance(0.4);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(block->hasShown);
    EXPECT_TRUE(block->loadingAnimationView->isHidden());
    EXPECT_FALSE(block->loadingAnimationView->isAnimationPlaying());
    ASSERT_EQ(alert->superview(), host.window().get());
    EXPECT_EQ(alert->messageLabel->text(), NSLocalizedString("CloudError.CloudStorageFull"));
    EXPECT_NE(alert->messageLabel->text(), "CloudError.CloudStorageFull")
        << "the text is in the string table";

    // Without a migration screen only the alert remains.
    alert->removeFromSuperview();
    app->migrateBlockVC = nullptr;
    delegate->iCloudStorageExceeded();
    host.advance(0.4);
    EXPECT_EQ(alert->superview(), host.window().get());
    alert->removeFromSuperview();
    UIApplication::shared().delegate = nullptr;
}

} // namespace
