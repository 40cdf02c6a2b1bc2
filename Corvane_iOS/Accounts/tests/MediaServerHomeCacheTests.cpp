// The media servers' home cache on disk: what a server's entry holds after a restart, and that
// removing the server from the library removes its entry.
#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

namespace {

// Any keyed model record will do for the store; the home screen's sections come later.
std::vector<HomeResource> sections() {
    auto list = HomeResource::defaultResources();
    list.resize(std::min<size_t>(list.size(), 3));
    return list;
}

TEST(MediaServerHomeCache, AListWrittenReadsBackEqualFromANewStore) {
    const auto& cache = mediaServerHomeCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->folder(), FileManager::defaultManager().cachesDirectory() + "/MediaServer");
    std::string key = UUID().uuidString();
    auto written = sections();
    ASSERT_FALSE(cache->setObject(written, key));
    ASSERT_FALSE(cache->setObject(written, key)); // a rewrite replaces the entry whole

    // What a second launch sees: a store made anew over the same folder.
    auto relaunched = DiskStorage::make("MediaServer");
    ASSERT_TRUE(relaunched);
    auto read = relaunched->object<HomeResource>(key);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    EXPECT_EQ(ModelJSON::encode(*read).value(), ModelJSON::encode(written).value());

    EXPECT_FALSE(relaunched->object<HomeResource>(UUID().uuidString()).ok());
    EXPECT_FALSE(relaunched->removeObject(UUID().uuidString())); // nothing to remove is no failure
}

TEST(MediaServerHomeCache, KeysStayInsideTheFolder) {
    auto store = DiskStorage::make("KeyCheck");
    ASSERT_TRUE(store);
    ASSERT_FALSE(store->setData(Data(std::string_view("x")), "../../escape"));
    EXPECT_EQ(store->data("../../escape")->toString(), "x");
    auto names = FileManager::defaultManager().contentsOfDirectory(store->folder());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names->size(), 1u);
}

TEST(MediaServerHomeCache, AStoreWhoseFolderCannotBeMadeIsAbsent) {
    auto& files = FileManager::defaultManager();
    ASSERT_TRUE(files.createFile(files.cachesDirectory() + "/Blocked", Data(std::string_view("file"))));
    EXPECT_FALSE(DiskStorage::make("Blocked"));
}

TEST(MediaServerHomeCache, RemovingAServerForgetsItsEntryAndItsTrackChoices) {
    auto& store = LocalDBManager::shared();
    MediaServerConfig config;
    config.server = "emby.local";
    config.httpScheme = SchemaType::http;
    config.httpPort = 8096;
    config.user = "kim";
    config.password = "secret";
    auto added = store.addMediaServer(MediaServerType::Emby, "Emby", config);
    ASSERT_TRUE(added.ok());
    auto server = *added;
    const auto& cache = mediaServerHomeCache();
    ASSERT_TRUE(cache);
    std::string key = server.id.uuidString();
    ASSERT_FALSE(cache->setObject(sections(), key));
    SharedSettings::setPlayedMediaServerItems({{"https://emby/v - 1", server.id, 1, {}, {}}});

    store.removeMediaServer(server.id);
    EXPECT_FALSE(cache->data(key));
    EXPECT_TRUE(SharedSettings::playedMediaServerItems().empty());
}

} // namespace
