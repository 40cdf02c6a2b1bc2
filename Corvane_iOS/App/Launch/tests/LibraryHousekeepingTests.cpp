// The launch-time path upkeep, on a store of its own.
#include "Corvane_iOS/App/Foundation/ContainerRoots.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>

namespace {

// Asked for at each use, so the expected paths follow the home folder the tests run in.
std::string documents() {
    return FileManager::defaultManager().documentsDirectory();
}

// The container was at /home/old/.local/share/lumora before LUMORA_HOME moved; its
// preferences came along.
constexpr const char* oldDocuments = "/home/old/.local/share/lumora/Documents";
void movedFromOldContainer() {
    UserDefaults::standard()->set(std::string(oldDocuments), "DocumentsFolderInUse");
    ContainerRoots::remember();
}

// Plain copies of two columns, so that they can be compared after the block on the store's context
// has ended.
struct Row {
    std::optional<std::string> path;
    std::optional<Date> updateDate;
};

// Works for sources and providers alike, as both have a name, a path and an update date. Rows with
// equal names would overwrite each other, so each case needs its own name. A failed fetch gives an
// empty map.
template <class Entity> std::map<std::string, Row> rowsByName(LocalDBManager& store) {
    std::map<std::string, Row> rows;
    store.managedContext()->performAndWait([&] {
        auto fetched = store.managedContext()->fetchAs<Entity>(Entity::fetchRequest());
        ASSERT_TRUE(fetched);
        for (auto& row : *fetched)
            rows[row->name().value_or("")] = {row->path(), row->updateDate()};
    });
    return rows;
}

// Every case is stored twice, as a source and as a provider, and both must end with the same path.
// The store has a file of its own, so the counts are not disturbed by rows of other tests.
TEST(SandboxPaths, LocalSourcesFollowTheDocumentsFolder) {
    LocalDBManager store(std::make_unique<CoreDataStack>("Corvane", freshStorePath("housekeeping-paths")));
    auto local = rawValue(FileSourceProviderType::Local), smb = rawValue(FileSourceProviderType::SMB);
    // A full day back, which makes a renewed update date easy to tell from an untouched one.
    Date old = Date::now().addingTimeInterval(-86400);
    // The path becomes the current documents folder plus the relative part, so "/Movies" gives
    // documents() + "/Movies". A relative part that is really an absolute path below the former
    // folder loses that prefix first: oldDocuments + "/M/a.mkv" gives documents() + "/M/a.mkv".
    // The prefix has to end at a folder boundary, so "Documents2" does not match and is appended
    // whole. Other provider types, rows without a relative part and paths that climb out keep what
    // they have.
    struct Case {
        const char* name;
        std::string type;
        std::optional<std::string> relative, stored, expected;
        bool touched;
    } cases[] = {
        {"moved container", local, "/Movies", "/old/container/Documents/Movies", documents() + "/Movies",
         true},
        {"already right", local, "/Shows", documents() + "/Shows", documents() + "/Shows", false},
        {"moved data folder", local, std::string(oldDocuments) + "/M/a.mkv",
         std::string(oldDocuments) + "/M/a.mkv", documents() + "/M/a.mkv", true},
        {"beside the old folder", local, "/home/old/.local/share/lumora/Documents2/b.mkv", "/x",
         documents() + "/home/old/.local/share/lumora/Documents2/b.mkv", true},
        {"another kind", smb, "/Movies", "/share/Movies", "/share/Movies", false},
        {"no relative path", local, std::nullopt, "/somewhere", "/somewhere", false},
        {"older phone container", local, "/var/Containers/Data/Application/X/Documents/A", "/elsewhere",
         documents() + "/A", true},
        {"climbing out of Documents", local, "/../../etc", "/kept", "/kept", false},
    };
    store.managedContext()->performAndWait([&] {
        auto& context = *store.managedContext();
        for (auto& c : cases) {
            auto source = context.insertNew<FileSourceEntity>();
            source->setId(UUID());
            source->setName(std::string(c.name));
            source->setProviderType(c.type);
            source->setProviderId(UUID());
            source->setRelativePathForDocumentsSandBox(c.relative);
            source->setPath(c.stored);
            source->setUpdateDate(old);
            auto provider = context.insertNew<FileSourceProviderEntity>();
            provider->setId(UUID());
            provider->setName(std::string(c.name));
            provider->setType(c.type);
            provider->setRelativePathForDocumentsSandBox(c.relative);
            provider->setPath(c.stored);
            provider->setUpdateDate(old);
        }
        ASSERT_EQ(context.save(), std::nullopt);
    });

    // Names the folder used before the move. The "moved data folder" case relies on it to have its
    // absolute prefix recognised.
    UserDefaults::standard()->set(std::string(oldDocuments), "DocumentsFolderInUse");
    std::atomic<int> changes{0};
    auto observer = NotificationCenter::defaultCenter()->addObserver(
        "kFileSourceChanged", nullptr, nullptr, [&](const Notification&) { ++changes; });
    store.updateSandboxPaths();
    // Four cases are marked as touched. Their providers change too, yet the count stays at four,
    // so the notice is posted for sources alone. It is read without draining the main loop, so the
    // posts must happen during the call.
    EXPECT_EQ(changes, 4) << "one per changed source";
    store.updateSandboxPaths();
    NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_EQ(changes, 4) << "a second run finds nothing to change";
    // Starts as true, so the check passes only if the context was really asked and had nothing
    // left to save.
    bool unsaved = true;
    store.managedContext()->performAndWait([&] { unsaved = store.managedContext()->hasChanges(); });
    EXPECT_FALSE(unsaved);
    auto sources = rowsByName<FileSourceEntity>(store);
    auto providers = rowsByName<FileSourceProviderEntity>(store);
    for (auto& c : cases) {
        for (auto* rows : {&sources, &providers}) {
            // A name missing from the map gets an empty row here, which then fails the comparison,
            // as every case expects a path.
            auto& row = (*rows)[c.name];
            EXPECT_EQ(row.path, c.expected) << c.name;
            ASSERT_TRUE(row.updateDate) << c.name;
            // Compared with the flag in both directions: a changed row needs a date more than a
            // second after the old one, and an unchanged row must not have one.
            EXPECT_EQ(row.updateDate->timeIntervalSince1970() > old.timeIntervalSince1970() + 1, c.touched)
                << c.name;
        }
    }
}

} // namespace
