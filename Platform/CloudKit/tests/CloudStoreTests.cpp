// The cloud store's behaviour, run against both back ends: the SQLite file in a private folder
// and a fresh database on the PostgreSQL peer.

#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKNotification.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/Internal/CloudBackend.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <set>

namespace {

// One database on the peer for this program, dropped at exit.
class ServerDatabase {
public:
    static const std::string& url() {
        static ServerDatabase db;
        return db.url_;
    }

private:
    ServerDatabase() {
        Peers::requirePostgres();
        setenv("PGPASSFILE", Peers::postgresPasswordFile().c_str(), 1);
        name_ = "cloudstore_" + std::to_string(::getpid());
        admin("DROP DATABASE IF EXISTS " + name_);
        admin("CREATE DATABASE " + name_);
        std::string base = Peers::postgresURL();
        base = base.substr(0, base.rfind('/'));
        url_ = base + "/" + name_ + "?sslmode=verify-full&sslrootcert=" + Peers::testCertificateAuthority();
    }
    ~ServerDatabase() { admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
    static void admin(const std::string& sql) {
        PGconn* c = PQconnectdb(Peers::postgresURL().c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PQclear(PQexec(c, sql.c_str()));
        PQfinish(c);
    }
    std::string name_, url_;
};

enum class Backend { file, server };

std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::file ? "File" : "Server";
}

class CloudStore : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        if (GetParam() == Backend::server) {
            UserDefaults::standard()->set(std::string(ServerDatabase::url()), "cloudStoreURL");
        } else {
            UserDefaults::standard()->removeObject("cloudStoreURL");
        }
        // Zones of their own per test: the server's database is shared by the whole program.
        suffix_ = UUID().uuidString().substr(0, 8);
    }
    void TearDown() override {
        CKTestHooks::reset();
        UserDefaults::standard()->removeObject("cloudStoreURL");
    }
    CKRecordZoneID zone(const std::string& name) { return CKRecordZoneID{name + "." + suffix_}; }
    std::shared_ptr<CKDatabase> db() { return CKContainer::defaultContainer()->privateCloudDatabase(); }

    std::optional<CKError> saveZone(const CKRecordZoneID& id) {
        auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(id)},
                                                                 std::vector<CKRecordZoneID>{});
        std::promise<std::optional<CKError>> done;
        op->modifyRecordZonesCompletionBlock = [&](auto, auto, std::optional<CKError> e) { done.set_value(e); };
        db()->add(op);
        return done.get_future().get();
    }
    std::optional<CKError> fetchZone(const CKRecordZoneID& id) {
        auto op = std::make_shared<CKFetchRecordZonesOperation>(std::vector<CKRecordZoneID>{id});
        std::promise<std::optional<CKError>> done;
        op->fetchRecordZonesCompletionBlock = [&](auto, std::optional<CKError> e) { done.set_value(e); };
        db()->add(op);
        return done.get_future().get();
    }
    struct Modified {
        std::optional<CKError> error;
        std::map<std::string, std::optional<CKError>> items;
        int progressReports = 0;
    };
    Modified modify(std::vector<CKRecord> saves, std::vector<CKRecordID> deletions, bool atomic = true) {
        auto op = std::make_shared<CKModifyRecordsOperation>(std::move(saves), std::move(deletions));
        op->isAtomic = atomic;
        auto out = std::make_shared<Modified>();
        std::promise<void> done;
        op->perRecordProgressBlock = [out](const CKRecord&, double) { out->progressReports++; };
        op->perRecordSaveBlock = [out](const CKRecordID& id, auto, const std::optional<CKError>& e) { out->items[id.recordName] = e; };
        op->perRecordDeleteBlock = [out](const CKRecordID& id, const std::optional<CKError>& e) { out->items[id.recordName] = e; };
        op->modifyRecordsResultBlock = [&](std::optional<CKError> e) {
            out->error = e;
            done.set_value();
        };
        db()->add(op);
        done.get_future().get();
        return *out;
    }
    struct Fetched {
        std::map<std::string, CKRecord> records;
        std::map<std::string, std::string> deletions;
        std::optional<CKServerChangeToken> token;
        std::optional<CKError> error;
        int completions = 0;
    };
    Fetched fetch(const CKRecordZoneID& id, std::optional<CKServerChangeToken> since) {
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(id, since);
        auto out = std::make_shared<Fetched>();
        std::promise<void> done;
        op->recordWasChangedBlock = [out](const CKRecordID& rid, const std::optional<CKRecord>& r, auto) {
            out->records.emplace(rid.recordName, *r);
        };
        op->recordWithIDWasDeletedBlock = [out](const CKRecordID& rid, const std::string& type) { out->deletions[rid.recordName] = type; };
        op->recordZoneFetchResultBlock = [out](auto, const std::optional<CKServerChangeToken>& t, bool, const std::optional<CKError>& e) {
            out->token = t;
            out->error = e;
        };
        op->fetchRecordZoneChangesResultBlock = [&, out](std::optional<CKError>) {
            out->completions++;
            done.set_value();
        };
        db()->add(op);
        done.get_future().get();
        return *out;
    }
    CKRecord item(const CKRecordZoneID& z, const std::string& name, std::map<std::string, CKFieldValue> fields) {
        CKRecord r("MediaItem", CKRecordID{name, z});
        for (auto& [k, v] : fields) r.set(k, v);
        return r;
    }

    std::string suffix_;
};

TEST_P(CloudStore, ZonesChangeFeedsTombstonesAndTokens) {
    auto z = zone("media");
    EXPECT_EQ(fetchZone(z)->code, CKErrorCode::zoneNotFound);
    ASSERT_FALSE(saveZone(z));
    ASSERT_FALSE(saveZone(z)) << "saving an existing zone succeeds";
    ASSERT_FALSE(fetchZone(z));

    ASSERT_FALSE(modify({item(z, "a", {{"title", std::string("A")}}), item(z, "b", {{"title", std::string("B")}})}, {}).error);
    auto first = fetch(z, std::nullopt);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.records.size(), 2u);
    ASSERT_TRUE(first.token);

    ASSERT_FALSE(modify({}, {CKRecordID{"a", z}, CKRecordID{"never-there", z}}).error) << "an absent record deletes fine";
    modify({item(z, "c", {{"year", int64_t(1999)}})}, {});
    auto second = fetch(z, first.token);
    ASSERT_FALSE(second.error);
    EXPECT_EQ(second.records.size(), 1u);
    EXPECT_TRUE(second.records.count("c"));
    EXPECT_EQ(second.deletions, (std::map<std::string, std::string>{{"a", "MediaItem"}}));

    // From no token: the zone as it is, without deletions.
    auto whole = fetch(z, std::nullopt);
    EXPECT_EQ(whole.records.size(), 2u);
    EXPECT_TRUE(whole.deletions.empty());
    EXPECT_EQ(whole.completions, 1);

    // Nothing new: the same position comes back.
    auto again = fetch(z, second.token);
    EXPECT_TRUE(again.records.empty() && again.deletions.empty());
    EXPECT_EQ(again.token, second.token);

    // Saved again, a deleted record lives again: no deletion is reported for it any more.
    ASSERT_FALSE(modify({item(z, "a", {{"title", std::string("A2")}})}, {}).error);
    auto revived = fetch(z, first.token);
    EXPECT_TRUE(revived.records.count("a"));
    EXPECT_FALSE(revived.deletions.count("a"));
    ASSERT_FALSE(modify({}, {CKRecordID{"a", z}}).error);

    // A token of another store cannot be continued here.
    CKServerChangeToken foreign("another-store", second.token->generation(), second.token->sequence());
    EXPECT_EQ(fetch(z, foreign).error->code, CKErrorCode::changeTokenExpired);

    // Deleted server-side: the zone is missing; once made again, old tokens have expired.
    ASSERT_FALSE(CKTestHooks::deleteZoneServerSide(z.zoneName));
    EXPECT_EQ(fetchZone(z)->code, CKErrorCode::zoneNotFound);
    EXPECT_EQ(fetch(z, second.token).error->code, CKErrorCode::zoneNotFound);
    EXPECT_EQ(modify({item(z, "d", {})}, {}).items["d"]->code, CKErrorCode::zoneNotFound);
    ASSERT_FALSE(saveZone(z));
    EXPECT_EQ(fetch(z, second.token).error->code, CKErrorCode::changeTokenExpired);
    EXPECT_TRUE(fetch(z, std::nullopt).records.empty());
}

// A zone of many changes comes a page at a time: no page holds more than its limit, each
// page's token is told before the next page is read, and every change is handed over once.
// Read a page per operation from the test, with the zone changing between pages (a record
// already handed over changes, one still to come is deleted, one is added), fetching on from
// each page's token misses nothing and repeats only what changed.
TEST_P(CloudStore, ManyChangesComeInPagesAndEachIsHandedOverOnce) {
    auto z = zone("paged");
    ASSERT_FALSE(saveZone(z));
    constexpr int kRecords = 230, kPage = 40;
    auto name = [](int i) {
        char text[16];
        snprintf(text, sizeof text, "r%04d", i);
        return std::string(text);
    };
    for (int from = 0; from < kRecords; from += 50) {
        std::vector<CKRecord> batch;
        for (int i = from; i < std::min(from + 50, kRecords); ++i)
            batch.push_back(item(z, name(i), {{"n", int64_t(i)}, {"parity", std::string(i % 2 ? "odd" : "even")}}));
        ASSERT_FALSE(modify(std::move(batch), {}).error);
    }
    ASSERT_FALSE(modify({}, {CKRecordID{name(7), z}, CKRecordID{name(8), z}}).error);

    struct Pages {
        std::vector<std::vector<std::string>> pages; // records and deletions ("-name") per page
        std::vector<std::optional<CKServerChangeToken>> tokens;
        std::optional<CKServerChangeToken> token;
        bool moreComing = false;
        std::optional<CKError> error;
        std::map<std::string, int64_t> values;
    };
    auto fetchPages = [&](std::optional<CKServerChangeToken> since, bool all) {
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(z, since);
        op->fetchAllChanges = all;
        op->resultsLimit = kPage;
        auto out = std::make_shared<Pages>();
        out->pages.emplace_back();
        std::promise<void> done;
        op->recordWasChangedBlock = [out](const CKRecordID& id, const std::optional<CKRecord>& r, auto) {
            out->pages.back().push_back(id.recordName);
            out->values[id.recordName] = std::get<int64_t>(*r->value("n"));
        };
        op->recordWithIDWasDeletedBlock = [out](const CKRecordID& id, const std::string&) {
            out->pages.back().push_back("-" + id.recordName);
        };
        op->recordZoneChangeTokensUpdatedBlock = [out](auto, const std::optional<CKServerChangeToken>& t) {
            out->tokens.push_back(t);
            out->pages.emplace_back();
        };
        op->recordZoneFetchResultBlock = [out](auto, const std::optional<CKServerChangeToken>& t, bool more,
                                               const std::optional<CKError>& e) {
            out->token = t;
            out->moreComing = more;
            out->error = e;
        };
        op->fetchRecordZoneChangesResultBlock = [&](std::optional<CKError>) { done.set_value(); };
        db()->add(op);
        done.get_future().get();
        out->pages.pop_back(); // opened by the last token's report
        return *out;
    };

    // The whole zone in one operation, from no token: the live records once each. (Pages after
    // the first go on from a token, so the two deletions may come too, once.)
    auto whole = fetchPages(std::nullopt, true);
    ASSERT_FALSE(whole.error);
    EXPECT_FALSE(whole.moreComing);
    ASSERT_EQ(whole.pages.size(), whole.tokens.size());
    EXPECT_GE(whole.pages.size(), size_t((kRecords - 2 + kPage - 1) / kPage));
    std::multiset<std::string> seen, deleted;
    for (std::size_t p = 0; p < whole.pages.size(); ++p) {
        EXPECT_LE(whole.pages[p].size(), size_t(kPage)) << "page " << p;
        for (auto& entry : whole.pages[p]) (entry[0] == '-' ? deleted : seen).insert(entry);
        if (p > 0) {
            EXPECT_GT(whole.tokens[p]->sequence(), whole.tokens[p - 1]->sequence());
        }
    }
    EXPECT_LE(deleted.count("-" + name(7)), 1u);
    EXPECT_LE(deleted.count("-" + name(8)), 1u);
    EXPECT_EQ(deleted.size(), deleted.count("-" + name(7)) + deleted.count("-" + name(8)));
    EXPECT_EQ(seen.size(), size_t(kRecords - 2));
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size()) << "a record came twice";
    EXPECT_FALSE(seen.count(name(7)) || seen.count(name(8)));
    EXPECT_EQ(whole.token, whole.tokens.back());
    auto after = fetchPages(whole.token, true);
    EXPECT_TRUE(after.pages.empty() || after.pages.front().empty());
    EXPECT_EQ(after.token, whole.token);

    // A page per operation, the zone changing after the first.
    std::multiset<std::string> handed;
    std::map<std::string, int64_t> values;
    std::optional<CKServerChangeToken> at;
    int operations = 0;
    for (bool more = true; more && operations < 50; ++operations) {
        auto page = fetchPages(at, false);
        ASSERT_FALSE(page.error);
        ASSERT_EQ(page.pages.size(), 1u);
        EXPECT_LE(page.pages[0].size(), size_t(kPage));
        handed.insert(page.pages[0].begin(), page.pages[0].end());
        for (auto& [key, value] : page.values) values[key] = value;
        at = page.token;
        more = page.moreComing;
        if (operations == 0) {
            ASSERT_TRUE(more);
            ASSERT_TRUE(handed.count(name(0)));
            ASSERT_FALSE(handed.count(name(200)));
            ASSERT_FALSE(modify({item(z, name(0), {{"n", int64_t(1000)}}), item(z, "late", {{"n", int64_t(-1)}})},
                                {CKRecordID{name(200), z}})
                             .error);
        }
    }
    EXPECT_GE(operations, (kRecords + kPage - 1) / kPage);
    EXPECT_EQ(handed.count(name(0)), 2u) << "changed after it was handed over, so handed over again";
    EXPECT_EQ(values[name(0)], 1000);
    EXPECT_EQ(handed.count("late"), 1u);
    EXPECT_EQ(handed.count(name(200)), 0u);
    EXPECT_EQ(handed.count("-" + name(200)), 1u);
    for (int i = 1; i < kRecords; ++i)
        if (i != 7 && i != 8 && i != 200) {
            EXPECT_EQ(handed.count(name(i)), 1u) << name(i);
        }
    EXPECT_LE(handed.count("-" + name(7)) + handed.count("-" + name(8)), 2u);
    EXPECT_EQ(handed.size(), size_t(kRecords - 3 + 1 + 1 + 1) + handed.count("-" + name(7)) +
                                 handed.count("-" + name(8)));

    // A query reads the zone in pages too, and finds each match once, as it is now.
    auto query = std::make_shared<CKQueryOperation>(CKQuery{"MediaItem", "parity", "even"});
    query->zoneID = z;
    query->resultsLimit = 7;
    std::vector<std::string> matched;
    std::map<std::string, int64_t> matchedValues;
    std::promise<std::optional<CKError>> queried;
    query->recordMatchedBlock = [&](const CKRecordID& id, const CKRecord& r) {
        matched.push_back(id.recordName);
        matchedValues[id.recordName] = std::get<int64_t>(*r.value("n"));
    };
    query->queryResultBlock = [&](std::optional<CKError> e) { queried.set_value(e); };
    db()->add(query);
    ASSERT_FALSE(queried.get_future().get());
    std::vector<std::string> even;
    for (int i = 0; i < kRecords; i += 2)
        if (i != 8 && i != 200) even.push_back(name(i));
    std::sort(matched.begin(), matched.end());
    EXPECT_EQ(matched, even);
    EXPECT_EQ(matchedValues[name(0)], 1000);
}

// Pages are bounded in bytes as well as in changes: 36 MB of large records come in pages of
// about 16 MiB at most, however many records a page may count.
TEST_P(CloudStore, APageOfLargeRecordsIsBoundedInBytes) {
    auto z = zone("large");
    ASSERT_FALSE(saveZone(z));
    constexpr int kRecords = 60;
    constexpr size_t kRecordBytes = 600 << 10;
    for (int from = 0; from < kRecords; from += 10) {
        std::vector<CKRecord> batch;
        for (int i = from; i < from + 10; ++i)
            batch.push_back(item(z, "big" + std::to_string(i), {{"blob", std::string(kRecordBytes, char('a' + i % 26))}}));
        ASSERT_FALSE(modify(std::move(batch), {}).error);
    }
    auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(z, std::nullopt);
    std::vector<size_t> pageBytes{0};
    std::set<std::string> names;
    std::promise<void> done;
    op->recordWasChangedBlock = [&](const CKRecordID& id, const std::optional<CKRecord>& r, auto) {
        pageBytes.back() += std::get<std::string>(*r->value("blob")).size();
        names.insert(id.recordName);
    };
    op->recordZoneChangeTokensUpdatedBlock = [&](auto, auto) { pageBytes.push_back(0); };
    op->fetchRecordZoneChangesResultBlock = [&](std::optional<CKError> e) {
        EXPECT_FALSE(e);
        done.set_value();
    };
    db()->add(op);
    done.get_future().get();
    pageBytes.pop_back();
    EXPECT_EQ(names.size(), size_t(kRecords));
    EXPECT_GE(pageBytes.size(), 3u) << "36 MB of records in one page";
    for (size_t bytes : pageBytes) EXPECT_LE(bytes, (size_t(16) << 20) + kRecordBytes);
}

TEST_P(CloudStore, SavesMergeOnlyTheSuppliedKeys) {
    auto z = zone("merge");
    ASSERT_FALSE(saveZone(z));
    ASSERT_FALSE(modify({item(z, "m", {{"title", std::string("Old")}, {"year", int64_t(2001)}, {"rating", 7.5}})}, {}).error);
    ASSERT_FALSE(modify({item(z, "m", {{"title", std::string("New")}, {"tags", std::vector<std::string>{"x", "y"}}})}, {}).error);
    auto got = fetch(z, std::nullopt).records.at("m");
    EXPECT_EQ(got.string("title"), "New");
    EXPECT_EQ(got.integer("year"), 2001);
    EXPECT_EQ(std::get<double>(*got.value("rating")), 7.5);
    EXPECT_EQ(std::get<std::vector<std::string>>(*got.value("tags")), (std::vector<std::string>{"x", "y"}));
}

// The server keeps no NUL and no bytes that are not UTF-8 in a name, the file would: both refuse
// such a name alike and keep every other one byte for byte. Field texts keep every byte in both.
TEST_P(CloudStore, NamesEitherBackEndCannotKeepAreRefusedByBoth) {
    auto z = zone("names");
    ASSERT_FALSE(saveZone(z));
    struct Case {
        const char* what;
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {"plain", "item-1", true},
        {"any script", "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xac 'x\"", true},
        {"a NUL inside", std::string("before\0after", 12), false},
        {"not UTF-8", "a\xff\xfe", false},
        {"an encoded surrogate", "\xed\xa0\x80", false},
        {"an overlong NUL", "a\xc0\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto saved = modify({item(z, c.name, {{"title", std::string("x\0\xff", 3)}})}, {}, false);
        ASSERT_EQ(saved.items.count(c.name), 1u);
        if (c.kept) {
            EXPECT_FALSE(saved.items.at(c.name));
        } else {
            ASSERT_TRUE(saved.items.at(c.name));
            EXPECT_EQ(saved.items.at(c.name)->code, CKErrorCode::invalidArguments);
            EXPECT_NE(saved.items.at(c.name)->localizedDescription().find("record name"), std::string::npos)
                << saved.items.at(c.name)->localizedDescription();
        }
    }
    auto fetched = fetch(z, std::nullopt);
    ASSERT_FALSE(fetched.error);
    std::set<std::string> names;
    for (const auto& [name, record] : fetched.records) {
        names.insert(name);
        EXPECT_EQ(record.string("title"), std::string("x\0\xff", 3));
    }
    EXPECT_EQ(names, (std::set<std::string>{cases[0].name, cases[1].name}));

    auto badZone = saveZone(CKRecordZoneID{std::string("zone\0", 5) + suffix_});
    ASSERT_TRUE(badZone);
    EXPECT_EQ(badZone->code, CKErrorCode::invalidArguments);
    CKRecord typed("Media\xffItem", CKRecordID{"typed", z});
    auto wrongType = modify({typed}, {}, false);
    ASSERT_TRUE(wrongType.items.at("typed"));
    EXPECT_EQ(wrongType.items.at("typed")->code, CKErrorCode::invalidArguments);
}

// An assigned nil removes the key; keys never assigned keep their stored value; keys differ by case.
TEST_P(CloudStore, AnAssignedNilClearsOnlyThatKey) {
    auto z = zone("cleared");
    ASSERT_FALSE(saveZone(z));
    ASSERT_FALSE(modify({item(z, "c", {{"title", std::string("Old")}, {"Title", std::string("Other")},
                                       {"year", int64_t(2001)}, {"seen", CKDateValue{1.5}}})}, {}).error);
    CKRecord update("MediaItem", CKRecordID{"c", z});
    update.setNil("title");
    update.setBool("watched", true);
    EXPECT_EQ(update.changedKeys(), (std::vector<std::string>{"title", "watched"}));
    EXPECT_EQ(update.clearedKeys(), std::vector<std::string>{"title"});
    ASSERT_FALSE(modify({update}, {}).error);
    auto got = fetch(z, std::nullopt).records.at("c");
    EXPECT_EQ(got.value("title"), nullptr);
    EXPECT_EQ(got.string("Title"), "Other");
    EXPECT_EQ(got.integer("year"), 2001);
    EXPECT_EQ(got.boolean("watched"), true);
    EXPECT_EQ(got.date("seen")->secondsSince1970, 1.5);
    EXPECT_TRUE(got.changedKeys().empty()) << "a fetched record has nothing assigned";
    // Typed reads give absent for a value of another kind.
    EXPECT_EQ(got.string("year"), std::nullopt);
    EXPECT_EQ(got.doubleValue("year"), std::nullopt);
    EXPECT_EQ(got.integer("Title"), std::nullopt);
    EXPECT_EQ(got.date("year"), std::nullopt);
    EXPECT_EQ(got.boolean("year"), std::nullopt) << "a Boolean is only 0 or 1";
    EXPECT_EQ(got.strings("Title"), std::nullopt);
}

TEST_P(CloudStore, AssetsComeBackAsReadableCopies) {
    auto z = zone("assets");
    ASSERT_FALSE(saveZone(z));
    std::string source = FileManager::defaultManager().temporaryDirectory() + "/poster-" + suffix_ + ".jpg";
    EXPECT_EQ(modify({item(z, "p", {{"poster", CKAsset{source}}})}, {}).items.at("p")->code, CKErrorCode::invalidArguments)
        << "a missing file is an error, not an empty asset";
    std::ofstream(source, std::ios::binary) << std::string("\xff\xd8 picture bytes \x00\x01", 20);
    ASSERT_FALSE(modify({item(z, "p", {{"poster", CKAsset{source}}})}, {}).error);
    std::remove(source.c_str());
    auto got = fetch(z, std::nullopt).records.at("p");
    auto asset = std::get<CKAsset>(*got.value("poster"));
    EXPECT_NE(asset.fileURL, source);
    EXPECT_NE(asset.fileURL.find("/Library/Caches/CloudKit/"), std::string::npos);
    std::ifstream in(asset.fileURL, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\xff\xd8 picture bytes \x00\x01", 20));
}

// A request that asks for no saved records (the app's pushes) stores what one that asks for
// them stores: new records of every field kind, a merge into a stored record, an asset, a
// record past the size bound, a record saved twice in one request.
TEST_P(CloudStore, ARequestWithoutPerRecordBlocksStoresWhatOneWithThemStores) {
    std::string poster = FileManager::defaultManager().temporaryDirectory() + "/quiet-" + suffix_ + ".jpg";
    std::ofstream(poster, std::ios::binary) << "poster bytes";
    auto quietly = [&](std::vector<CKRecord> saves) {
        auto op = std::make_shared<CKModifyRecordsOperation>(std::move(saves), std::vector<CKRecordID>{});
        std::promise<std::optional<CKError>> done;
        op->modifyRecordsResultBlock = [&](std::optional<CKError> e) { done.set_value(e); };
        db()->add(op);
        return done.get_future().get();
    };
    auto allKinds = [](const CKRecordZoneID& z, const std::string& name) {
        CKRecord r("MediaItem", CKRecordID{name, z});
        r.set("title", std::string("Heat"));
        r.set("year", int64_t(1995));
        r.set("rating", 8.3);
        r.set("blob", CKBytes{0, 1, 0xff});
        r.set("added", CKDateValue{1.7e9});
        r.set("genres", std::vector<std::string>{"Crime", "Drama"});
        r.setNil("overview");
        return r;
    };
    struct Case {
        const char* what;
        std::function<std::vector<std::vector<CKRecord>>(const CKRecordZoneID&)> requests;
        size_t stored; // records the zone holds after
    };
    const Case cases[] = {
        {"new records of every kind",
         [&](auto& z) {
             return std::vector<std::vector<CKRecord>>{{allKinds(z, "a"), allKinds(z, "b")}};
         },
         2},
        {"a merge into a stored record",
         [&](auto& z) {
             return std::vector<std::vector<CKRecord>>{
                 {allKinds(z, "a")},
                 {item(z, "a", {{"title", std::string("Heat 2")}, {"more", int64_t(2)}})}};
         },
         1},
        {"an asset",
         [&](auto& z) {
             return std::vector<std::vector<CKRecord>>{{item(z, "p", {{"poster", CKAsset{poster}}})}};
         },
         1},
        {"a record past the size bound",
         [&](auto& z) {
             return std::vector<std::vector<CKRecord>>{
                 {item(z, "large", {{"title", std::string((1 << 20) + 1, 'l')}})}};
         },
         0},
        {"a name saved twice in one request",
         [&](auto& z) {
             return std::vector<std::vector<CKRecord>>{
                 {item(z, "t", {{"title", std::string("one")}}), item(z, "t", {{"year", int64_t(2001)}})}};
         },
         1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto loud = zone("loud" + std::to_string(n)), quiet = zone("quiet" + std::to_string(n));
        ++n;
        ASSERT_FALSE(saveZone(loud));
        ASSERT_FALSE(saveZone(quiet));
        std::vector<std::optional<CKError>> loudErrors, quietErrors;
        for (auto& request : c.requests(loud))
            loudErrors.push_back(modify(std::move(request), {}).error);
        for (auto& request : c.requests(quiet))
            quietErrors.push_back(quietly(std::move(request)));
        ASSERT_EQ(loudErrors.size(), quietErrors.size());
        for (size_t i = 0; i < loudErrors.size(); ++i) {
            EXPECT_EQ(bool(loudErrors[i]), bool(quietErrors[i])) << "request " << i;
            if (loudErrors[i] && quietErrors[i]) {
                EXPECT_EQ(loudErrors[i]->code, quietErrors[i]->code);
            }
        }
        auto a = fetch(loud, std::nullopt), b = fetch(quiet, std::nullopt);
        ASSERT_FALSE(a.error);
        ASSERT_FALSE(b.error);
        ASSERT_EQ(a.records.size(), b.records.size());
        for (const auto& [name, record] : a.records) {
            ASSERT_TRUE(b.records.count(name)) << name;
            const auto& other = b.records.at(name);
            EXPECT_EQ(record.allKeys(), other.allKeys()) << name;
            for (const auto& [key, value] : record.fields()) {
                const auto* mine = other.value(key);
                ASSERT_TRUE(mine) << name << "." << key;
                if (auto* asset = std::get_if<CKAsset>(&value)) {
                    auto read = [](const std::string& path) {
                        std::ifstream in(path, std::ios::binary);
                        return std::string(std::istreambuf_iterator<char>(in), {});
                    };
                    ASSERT_TRUE(std::holds_alternative<CKAsset>(*mine));
                    EXPECT_EQ(read(asset->fileURL), read(std::get<CKAsset>(*mine).fileURL));
                    EXPECT_EQ(read(asset->fileURL), "poster bytes");
                } else {
                    EXPECT_EQ(value, *mine) << name << "." << key;
                }
            }
        }
        EXPECT_EQ(b.records.size(), c.stored);
    }
    std::remove(poster.c_str());
}

// A record holds at most 1 MiB besides its assets, counted after the save's merge; one past it
// fails alone with its reason, and one stored past it (by a device without the bound) is left
// out of every fetch instead of being handed to each device that reads the zone.
TEST_P(CloudStore, ARecordPastTheSizeBoundIsRefusedAndNeverFetched) {
    auto z = zone("sizes");
    ASSERT_FALSE(saveZone(z));
    const size_t MiB = 1 << 20;
    std::string poster = FileManager::defaultManager().temporaryDirectory() + "/large-" + suffix_ + ".jpg";
    std::ofstream(poster, std::ios::binary) << std::string(2 * MiB, 'p');
    auto saved = modify({item(z, "small", {{"title", std::string(MiB - 1000, 's')}}),
                         item(z, "large", {{"title", std::string(MiB + 1, 'l')}}),
                         item(z, "asset", {{"title", std::string("x")}, {"poster", CKAsset{poster}}})},
                        {}, false);
    std::remove(poster.c_str());
    ASSERT_TRUE(saved.error);
    EXPECT_EQ(saved.error->code, CKErrorCode::partialFailure);
    EXPECT_FALSE(saved.items.at("small"));
    EXPECT_FALSE(saved.items.at("asset")) << "assets do not count";
    ASSERT_TRUE(saved.items.at("large"));
    EXPECT_EQ(saved.items.at("large")->code, CKErrorCode::invalidArguments);
    EXPECT_NE(saved.items.at("large")->localizedDescription().find("more than the 1048576 a record may hold"),
              std::string::npos)
        << saved.items.at("large")->localizedDescription();
    // A few keys more make the stored record too large: refused as well, the stored one kept.
    auto grown = modify({item(z, "small", {{"more", std::string(2000, 'm')}})}, {}, false);
    ASSERT_TRUE(grown.items.at("small"));
    EXPECT_EQ(grown.items.at("small")->code, CKErrorCode::invalidArguments);

    CKTestHooks::acceptOversizedRecords(true);
    ASSERT_FALSE(modify({item(z, "huge1", {{"title", std::string(3 * MiB, 'h')}}),
                         item(z, "huge2", {{"blob", CKBytes(3 * MiB, 0x7f)}})},
                        {})
                     .error);
    CKTestHooks::acceptOversizedRecords(false);
    auto fetched = fetch(z, std::nullopt);
    ASSERT_FALSE(fetched.error) << fetched.error->message;
    std::set<std::string> names;
    for (const auto& [name, record] : fetched.records)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"small", "asset"}));
    ASSERT_TRUE(fetched.token);
    EXPECT_EQ(fetch(z, fetched.token).records.size(), 0u) << "the left-out ones are not fetched again";
    EXPECT_EQ(fetched.records.at("small").string("title")->size(), MiB - 1000);
}

// The one query form: records of a type whose text field equals a value, assets as readable
// copies; a zone that does not exist is an error (only the default zone counts as empty).
TEST_P(CloudStore, AQueryFindsRecordsOfItsTypeByOneTextField) {
    auto z = zone("query");
    ASSERT_FALSE(saveZone(z));
    std::string source = FileManager::defaultManager().temporaryDirectory() + "/legacy-" + suffix_ + ".json";
    std::ofstream(source, std::ios::binary) << "[1,2]";
    CKRecord wanted("SyncFile", CKRecordID{"a", z}), otherName("SyncFile", CKRecordID{"b", z}),
        otherType("Note", CKRecordID{"c", z}), numeric("SyncFile", CKRecordID{"d", z});
    wanted.set("name", std::string("Playlist.json"));
    wanted.set("fileAsset", CKAsset{source});
    otherName.set("name", std::string("Favorite.json"));
    otherType.set("name", std::string("Playlist.json"));
    numeric.set("name", int64_t(7));
    ASSERT_FALSE(modify({wanted, otherName, otherType, numeric}, {}).error);
    std::remove(source.c_str());

    auto query = [&](const CKRecordZoneID& in) {
        auto op = std::make_shared<CKQueryOperation>(CKQuery{"SyncFile", "name", "Playlist.json"});
        op->zoneID = in;
        auto found = std::make_shared<std::vector<CKRecord>>();
        std::promise<std::optional<CKError>> done;
        op->recordMatchedBlock = [found](const CKRecordID&, const CKRecord& r) { found->push_back(r); };
        op->queryResultBlock = [&](std::optional<CKError> e) { done.set_value(e); };
        db()->add(op);
        auto error = done.get_future().get();
        return std::make_pair(*found, error);
    };
    auto [records, error] = query(z);
    ASSERT_FALSE(error);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recordID().recordName, "a");
    std::ifstream in(std::get<CKAsset>(*records[0].value("fileAsset")).fileURL, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[1,2]");

    auto [none, missing] = query(zone("never-made"));
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, CKErrorCode::zoneNotFound);
}

TEST_P(CloudStore, AtomicRequestFailsWholeAndNonAtomicItemByItem) {
    auto z = zone("atomic");
    ASSERT_FALSE(saveZone(z));
    CKTestHooks::failNext({"CKModifyRecordsOperation", z.zoneName, "bad"}, CKError(CKErrorCode::quotaExceeded));
    auto atomic = modify({item(z, "ok1", {}), item(z, "bad", {}), item(z, "ok2", {})}, {}, true);
    ASSERT_TRUE(atomic.error);
    EXPECT_EQ(atomic.error->code, CKErrorCode::partialFailure);
    EXPECT_EQ(atomic.error->partialErrorsByItemID.at("bad").code, CKErrorCode::quotaExceeded);
    EXPECT_EQ(atomic.error->partialErrorsByItemID.at("ok1").code, CKErrorCode::batchRequestFailed);
    EXPECT_EQ(atomic.items.at("ok2")->code, CKErrorCode::batchRequestFailed);
    EXPECT_EQ(atomic.progressReports, 0);
    EXPECT_TRUE(fetch(z, std::nullopt).records.empty()) << "nothing of a failed atomic request is kept";

    CKTestHooks::failNext({"CKModifyRecordsOperation", z.zoneName, "bad"}, CKError(CKErrorCode::zoneBusy));
    auto loose = modify({item(z, "ok1", {}), item(z, "bad", {}), item(z, "ok2", {})}, {}, false);
    ASSERT_TRUE(loose.error);
    EXPECT_EQ(loose.error->code, CKErrorCode::partialFailure);
    EXPECT_EQ(loose.error->partialErrorsByItemID.size(), 1u);
    EXPECT_EQ(loose.items.at("bad")->code, CKErrorCode::zoneBusy);
    EXPECT_FALSE(loose.items.at("ok1"));
    EXPECT_EQ(loose.progressReports, 2);
    EXPECT_EQ(fetch(z, std::nullopt).records.size(), 2u);
}

TEST_P(CloudStore, InjectedRequestFailuresKeepTheirCodeAndRetryHint) {
    auto z = zone("codes");
    ASSERT_FALSE(saveZone(z));
    struct Case {
        CKErrorCode code;
        std::optional<double> retryAfter;
    } cases[] = {{CKErrorCode::networkUnavailable, {}}, {CKErrorCode::networkFailure, {}},
                 {CKErrorCode::serviceUnavailable, 30.0}, {CKErrorCode::serviceUnavailable, {}},
                 {CKErrorCode::requestRateLimited, 5.0}, {CKErrorCode::changeTokenExpired, {}},
                 {CKErrorCode::zoneBusy, {}}, {CKErrorCode::quotaExceeded, {}}, {CKErrorCode::zoneNotFound, {}}};
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<long>(c.code));
        CKTestHooks::failNext({"CKModifyRecordsOperation", z.zoneName, ""}, CKError(c.code, "injected", c.retryAfter));
        auto result = modify({item(z, "r", {})}, {});
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, c.code);
        EXPECT_EQ(result.error->retryAfterSeconds, c.retryAfter);
        EXPECT_EQ(result.items.at("r")->code, c.code);
    }
    EXPECT_TRUE(fetch(z, std::nullopt).records.empty());
    // Hooks are one-shot: the next request goes through.
    EXPECT_FALSE(modify({item(z, "r", {})}, {}).error);

    CKTestHooks::failNext({"CKFetchRecordZoneChangesOperation", z.zoneName, ""}, CKError(CKErrorCode::changeTokenExpired));
    EXPECT_EQ(fetch(z, std::nullopt).error->code, CKErrorCode::changeTokenExpired);
    CKTestHooks::failNext({"CKFetchRecordZonesOperation", z.zoneName, ""}, CKError(CKErrorCode::networkFailure));
    EXPECT_EQ(fetchZone(z)->code, CKErrorCode::networkFailure);
}

TEST_P(CloudStore, ProgressRepeatsOnlyWhenAsked) {
    auto z = zone("progress");
    ASSERT_FALSE(saveZone(z));
    CKTestHooks::repeatProgress("twice");
    EXPECT_EQ(modify({item(z, "once", {}), item(z, "twice", {})}, {}).progressReports, 3);
    EXPECT_EQ(modify({item(z, "once", {}), item(z, "twice", {})}, {}).progressReports, 2);
}

TEST_P(CloudStore, HeldCompletionArrivesOnceReleased) {
    auto z = zone("held");
    ASSERT_FALSE(saveZone(z));
    CKTestHooks::holdCompletions({"CKModifyRecordsOperation", z.zoneName, ""});
    auto op = std::make_shared<CKModifyRecordsOperation>(std::vector<CKRecord>{item(z, "h", {})}, std::vector<CKRecordID>{});
    std::atomic<int> calls{0};
    std::promise<void> ran;
    op->modifyRecordsResultBlock = [&](std::optional<CKError>) {
        if (++calls == 1) ran.set_value();
    };
    db()->add(op);
    op.reset();
    auto future = ran.get_future();
    // The change itself committed; only the answer waits.
    for (int i = 0; i < 2000 && fetch(z, std::nullopt).records.empty(); ++i) {
    }
    EXPECT_EQ(calls.load(), 0);
    CKTestHooks::releaseCompletions();
    future.get();
    EXPECT_EQ(calls.load(), 1);
}

TEST_P(CloudStore, SubscriptionsSaveTwiceAndDeleteByID) {
    auto z = zone("subs");
    ASSERT_FALSE(saveZone(z));
    auto run = [&](std::vector<CKRecordZoneSubscription> save, std::vector<std::string> remove) {
        auto op = std::make_shared<CKModifySubscriptionsOperation>(save, remove);
        std::promise<std::optional<CKError>> done;
        op->modifySubscriptionsCompletionBlock = [&](auto, auto, std::optional<CKError> e) { done.set_value(e); };
        db()->add(op);
        return done.get_future().get();
    };
    CKRecordZoneSubscription s{z, z.zoneName + ".subcription", {}};
    EXPECT_FALSE(run({s}, {}));
    EXPECT_FALSE(run({s}, {})) << "saving an ID again succeeds";
    EXPECT_FALSE(run({}, {s.subscriptionID}));
    EXPECT_EQ(run({}, {s.subscriptionID})->code, CKErrorCode::unknownItem);
    EXPECT_EQ(run({CKRecordZoneSubscription{zone("nowhere"), "x", {}}}, {})->code, CKErrorCode::zoneNotFound);
}

TEST_P(CloudStore, KeyValuesAndTheAccountSecret) {
    auto kv = NSUbiquitousKeyValueStore::defaultStore();
    std::string key = "flag." + suffix_;
    EXPECT_FALSE(kv->optionalBool(key));
    kv->set(true, key);
    EXPECT_TRUE(kv->synchronize());
    EXPECT_EQ(kv->optionalBool(key), true);

    std::vector<uint8_t> mine{1, 2, 3}, theirs{9, 9};
    auto first = CKAccountSecretExchange(mine);
    ASSERT_TRUE(first);
    auto second = CKAccountSecretExchange(theirs);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first) << "the first value offered stays";
    EXPECT_EQ(*CKAccountSecretExchange({}), *first);
}

TEST_P(CloudStore, AccountStatusFollowsTheHooks) {
    auto container = CKContainer::defaultContainer();
    EXPECT_EQ(container->accountStatusAndWait().first, CKAccountStatus::available);
    CKTestHooks::setAccountStatus(CKAccountStatus::noAccount);
    std::promise<CKAccountStatus> answer;
    container->accountStatus([&](CKAccountStatus s, std::optional<CKError>) { answer.set_value(s); });
    EXPECT_EQ(answer.get_future().get(), CKAccountStatus::noAccount);
    CKTestHooks::failAccountStatus(CKError(CKErrorCode::networkFailure));
    EXPECT_EQ(container->accountStatusAndWait().second->code, CKErrorCode::networkFailure);
}

// The payloads one listening device was handed, for one zone.
class PushesHeard {
public:
    explicit PushesHeard(std::string zoneName) : zoneName_(std::move(zoneName)) {}
    std::function<void(const nlohmann::json&)> deliver() {
        return [this](const nlohmann::json& payload) {
            auto note = CKNotification::fromRemoteNotificationDictionary(payload);
            if (!note || !note->recordZoneID || note->recordZoneID->zoneName != zoneName_) return;
            std::lock_guard lock(mutex_);
            payloads_.push_back(payload);
            changed_.notify_all();
        };
    }
    // The payloads once there are at least `count` (the bound only ends a broken run).
    std::vector<nlohmann::json> waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return payloads_.size() >= count; });
        return payloads_;
    }

private:
    std::string zoneName_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> payloads_;
};

// Acts as another device of the account: its own container, so its own device id.
class OtherDevice {
public:
    OtherDevice() {
        const char* home = std::getenv("LUMORA_HOME");
        saved_ = home ? home : "";
        std::string other = FileManager::defaultManager().temporaryDirectory() + "/other-device-" + UUID().uuidString();
        std::filesystem::create_directories(other);
        setenv("LUMORA_HOME", other.c_str(), 1);
    }
    ~OtherDevice() { setenv("LUMORA_HOME", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST_P(CloudStore, CommittedChangesArePushedToEveryOtherDeviceOncePerRequest) {
    auto pushed = zone("pushed"), quiet = zone("quiet");
    ASSERT_FALSE(saveZone(pushed));
    ASSERT_FALSE(saveZone(quiet));
    auto subscribe = std::make_shared<CKModifySubscriptionsOperation>(
        std::vector<CKRecordZoneSubscription>{{pushed, pushed.zoneName + ".subcription", {}}}, std::vector<std::string>{});
    std::promise<std::optional<CKError>> subscribed;
    subscribe->modifySubscriptionsCompletionBlock = [&](auto, auto, std::optional<CKError> e) { subscribed.set_value(e); };
    db()->add(subscribe);
    ASSERT_FALSE(subscribed.get_future().get());

    PushesHeard other(pushed.zoneName), self(pushed.zoneName);
    std::optional<CKError> error;
    auto otherListening = CKTestHooks::listenAsDevice("other-" + suffix_, other.deliver(), &error);
    ASSERT_TRUE(otherListening) << error->localizedDescription();
    auto selfListening = CKTestHooks::listenAsDevice(CKContainer::defaultContainer()->deviceIdentifier(), self.deliver(), &error);
    ASSERT_TRUE(selfListening) << error->localizedDescription();

    // A zone without subscription sends nothing; changes arrive in commit order, so the first
    // payload heard is the subscribed zone's.
    ASSERT_FALSE(modify({item(quiet, "q", {{"title", std::string("Q")}})}, {}).error);
    ASSERT_FALSE(modify({item(pushed, "a", {{"title", std::string("A")}}), item(pushed, "b", {{"title", std::string("B")}})}, {},
                        /*atomic=*/false)
                     .error);
    auto heard = other.waitFor(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], CKNotification::recordZonePayload(pushed.zoneName + ".subcription", pushed));
    auto note = CKNotification::fromRemoteNotificationDictionary(heard[0]);
    ASSERT_TRUE(note && note->recordZoneID);
    EXPECT_EQ(note->notificationType, CKNotification::NotificationType::recordZone);
    EXPECT_EQ(*note->recordZoneID, pushed);

    // One push per request however many records it held: the deletion is the second.
    ASSERT_FALSE(modify({}, {CKRecordID{"a", pushed}}).error);
    EXPECT_EQ(other.waitFor(2).size(), 2u);

    // This device was told of none of its own changes, and is told of another device's.
    {
        OtherDevice device;
        ASSERT_FALSE(modify({item(pushed, "c", {{"title", std::string("C")}})}, {}).error);
    }
    auto selfHeard = self.waitFor(1);
    ASSERT_EQ(selfHeard.size(), 1u);
    EXPECT_EQ(other.waitFor(3).size(), 3u) << "the other device hears every device but itself";
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudStore, testing::Values(Backend::file, Backend::server), backendName);

TEST(CloudStoreServer, PasswordInTheURLIsRefusedAndNeverLogged) {
    std::vector<std::string> lines;
    std::mutex m;
    NSLogSetHandler([&](std::string_view line) {
        std::lock_guard lock(m);
        lines.emplace_back(line);
    });
    UserDefaults::standard()->set(std::string("postgresql://lumora:hunter2secret@127.0.0.1:1/x"), "cloudStoreURL");
    auto container = CKContainer::defaultContainer();
    auto z = CKRecordZoneID{"refused"};
    auto op = std::make_shared<CKFetchRecordZonesOperation>(std::vector<CKRecordZoneID>{z});
    std::promise<std::optional<CKError>> done;
    op->fetchRecordZonesCompletionBlock = [&](auto, std::optional<CKError> e) { done.set_value(e); };
    container->privateCloudDatabase()->add(op);
    auto error = done.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_EQ(container->accountStatusAndWait().first, CKAccountStatus::noAccount);
    EXPECT_EQ(container->privateCloudDatabase()->storeDescription().find("hunter2"), std::string::npos);
    NSLogSetHandler(nullptr);
    UserDefaults::standard()->removeObject("cloudStoreURL");
    bool toldWhere = false;
    for (auto& l : lines) {
        EXPECT_EQ(l.find("hunter2secret"), std::string::npos) << l;
        toldWhere = toldWhere || l.find("password file") != std::string::npos;
    }
    EXPECT_TRUE(toldWhere);
    EXPECT_EQ(error->localizedDescription().find("hunter2"), std::string::npos);
}

TEST(CloudStoreServer, WithoutThePasswordFileTheLoginIsRefused) {
    Peers::requirePostgres();
    std::string url = ServerDatabase::url();
    setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    // A URL of its own, so no pooled connection of the other tests answers.
    UserDefaults::standard()->set(url + "&application_name=nopass", "cloudStoreURL");
    auto op = std::make_shared<CKFetchRecordZonesOperation>(std::vector<CKRecordZoneID>{CKRecordZoneID{"z"}});
    std::promise<std::optional<CKError>> done;
    op->fetchRecordZonesCompletionBlock = [&](auto, std::optional<CKError> e) { done.set_value(e); };
    CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    auto error = done.get_future().get();
    setenv("PGPASSFILE", Peers::postgresPasswordFile().c_str(), 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, CKErrorCode::notAuthenticated);
    EXPECT_NE(error->message.find("password file"), std::string::npos);
    EXPECT_EQ(CKContainer::defaultContainer()->accountStatusAndWait().first, CKAccountStatus::noAccount);
    UserDefaults::standard()->removeObject("cloudStoreURL");
}

TEST(CloudStoreServer, AnUnreachableServerIsANetworkErrorNotALostAccount) {
    UserDefaults::standard()->set(std::string("postgresql://lumora@127.0.0.1:9/none?connect_timeout=2"), "cloudStoreURL");
    auto op = std::make_shared<CKFetchRecordZonesOperation>(std::vector<CKRecordZoneID>{CKRecordZoneID{"z"}});
    std::promise<std::optional<CKError>> done;
    op->fetchRecordZonesCompletionBlock = [&](auto, std::optional<CKError> e) { done.set_value(e); };
    CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    auto error = done.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, CKErrorCode::networkUnavailable);
    EXPECT_EQ(CKContainer::defaultContainer()->accountStatusAndWait().first, CKAccountStatus::available);
    UserDefaults::standard()->removeObject("cloudStoreURL");
}

// The file is locked by another writer while the store first opens it: the request answers
// busy (and is retried by its caller), the next one opens the store. The open's first steps
// run outside any transaction, where a failure once escaped and ended the process.
TEST(CloudStoreFile, AStoreLockedAtItsFirstOpenAnswersBusy) {
    UserDefaults::standard()->removeObject("cloudStoreURL");
    const char* saved = std::getenv("LUMORA_CLOUD");
    std::string previous = saved ? saved : "";
    std::string folder = FileManager::defaultManager().temporaryDirectory() + "/locked-cloud-" + UUID().uuidString();
    std::filesystem::create_directories(folder);
    setenv("LUMORA_CLOUD", folder.c_str(), 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/CloudStore.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto save = [] {
        auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(CKRecordZoneID{"locked"})},
                                                                 std::vector<CKRecordZoneID>{});
        std::promise<std::optional<CKError>> done;
        op->modifyRecordZonesCompletionBlock = [&](auto, auto, std::optional<CKError> e) { done.set_value(e); };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        return done.get_future().get();
    };
    auto busy = save();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, CKErrorCode::zoneBusy) << busy->localizedDescription();

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(save());
    setenv("LUMORA_CLOUD", previous.c_str(), 1);
}

// A store file that cannot serve (cut short, a page overwritten, not SQLite at all, a folder in
// its place) is set aside unchanged and a fresh store is made, so sync between the machine's
// devices goes on; a sound one is opened as it is.
TEST(CloudStoreFile, ADamagedStoreFileIsSetAsideForAFreshOne) {
    namespace fs = std::filesystem;
    auto readAll = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto writeAll = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage; // empty: left sound
    };
    const Case cases[] = {
        {"sound", {}},
        {"cut short", [&](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 3 + 100); }},
        {"a page overwritten",
         [&](const std::string& path) {
             std::string bytes = readAll(path);
             std::mt19937 random(7);
             const size_t page = 4096, at = (bytes.size() / page / 2) * page;
             for (size_t i = at; i < at + page && i < bytes.size(); ++i)
                 bytes[i] = char(random());
             writeAll(path, bytes);
         }},
        {"not SQLite", [&](const std::string& path) { writeAll(path, std::string(8192, 'z')); }},
        {"a folder",
         [&](const std::string& path) {
             fs::remove(path);
             fs::create_directories(path + "/inside");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder =
            FileManager::defaultManager().temporaryDirectory() + "/damaged-cloud-" + UUID().uuidString();
        fs::create_directories(folder);
        const std::string path = folder + "/CloudStore.sqlite";
        std::string identity;
        {
            std::optional<CKError> error;
            auto backend = cloudkit::makeSQLiteBackend(path, &error);
            ASSERT_TRUE(backend) << (error ? error->localizedDescription() : "");
            identity = backend->storeIdentity();
            ASSERT_FALSE(backend->transact([](cloudkit::BackendTransaction& t) {
                t.putZone("media", cloudkit::ZoneRow{1, 0, true});
                for (int i = 0; i < 300; ++i)
                    t.putRecord("media", "item-" + std::to_string(i),
                                cloudkit::RecordRow{"MediaItem", std::vector<uint8_t>(200, uint8_t(i)), i});
            }));
        }
        std::string damaged;
        if (c.damage) {
            c.damage(path);
            if (fs::is_regular_file(path)) damaged = readAll(path);
        }

        std::optional<CKError> error;
        std::optional<cloudkit::SetAsideStore> setAside;
        auto backend = cloudkit::makeSQLiteBackend(path, &error, &setAside);
        ASSERT_TRUE(backend) << (error ? error->localizedDescription() : "");
        bool zoneKept = false;
        ASSERT_FALSE(backend->transact([&](cloudkit::BackendTransaction& t) {
            zoneKept = t.zone("media", false).has_value();
            t.putZone("fresh", cloudkit::ZoneRow{1, 0, true});
        }));
        if (!c.damage) {
            EXPECT_FALSE(setAside);
            EXPECT_TRUE(zoneKept);
            EXPECT_EQ(backend->storeIdentity(), identity);
        } else {
            ASSERT_TRUE(setAside);
            EXPECT_FALSE(setAside->reason.empty());
            EXPECT_EQ(setAside->keptAt.rfind(path + ".damaged-", 0), 0u) << setAside->keptAt;
            if (damaged.empty())
                EXPECT_TRUE(fs::is_directory(setAside->keptAt + "/inside"));
            else
                EXPECT_EQ(readAll(setAside->keptAt), damaged) << "kept unchanged";
            EXPECT_FALSE(zoneKept);
            EXPECT_NE(backend->storeIdentity(), identity) << "a new store";
            EXPECT_TRUE(fs::is_regular_file(path));
        }
        backend.reset();
        fs::remove_all(folder);
    }
}

// Through the container: the request that opens a damaged file succeeds on the fresh store,
// and the app hears of the file set aside.
TEST(CloudStoreFile, ASetAsideStoreIsAnnounced) {
    UserDefaults::standard()->removeObject("cloudStoreURL");
    const char* saved = std::getenv("LUMORA_CLOUD");
    std::string previous = saved ? saved : "";
    std::string folder =
        FileManager::defaultManager().temporaryDirectory() + "/announced-cloud-" + UUID().uuidString();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/CloudStore.sqlite") << std::string(4096, 'x');
    setenv("LUMORA_CLOUD", folder.c_str(), 1);
    std::string announced;
    auto observer = NotificationCenter::defaultCenter()->addObserver(
        CKStoreSetAsideNotification, nullptr, nullptr,
        [&](const Notification& n) { announced = std::any_cast<std::string>(n.userInfo.at("keptAt")); });

    auto op = std::make_shared<CKModifyRecordZonesOperation>(
        std::vector<CKRecordZone>{CKRecordZone(CKRecordZoneID{"after"})}, std::vector<CKRecordZoneID>{});
    std::promise<std::optional<CKError>> done;
    op->modifyRecordZonesCompletionBlock = [&](auto, auto, std::optional<CKError> e) { done.set_value(e); };
    CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    auto error = done.get_future().get();
    NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(announced.rfind(folder + "/CloudStore.sqlite.damaged-", 0), 0u) << announced;
    auto last = CKContainer::storeSetAside();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->keptAt, announced);
    setenv("LUMORA_CLOUD", previous.c_str(), 1);
}

// Fields sit in key order whatever the order of assignment, so records holding the same
// fields compare equal, and reassigned or removed keys leave no second entry behind.
TEST(CKRecordFields, KeepKeyOrderWhateverTheAssignmentOrder) {
    CKRecord a("MediaItem", CKRecordID{"r", CKRecordZoneID{"z"}}),
        b("MediaItem", CKRecordID{"r", CKRecordZoneID{"z"}});
    for (auto key : {"title", "year", "Title", "added", "zeta"})
        a.set(key, std::string(key));
    for (auto key : {"zeta", "added", "year", "Title", "title", "extra"})
        b.set(key, int64_t(1));
    for (auto key : {"year", "title", "zeta", "added", "Title"})
        b.set(key, std::string(key));
    b.remove("extra");
    b.setNil("gone");
    EXPECT_EQ(a.fields(), b.fields());
    EXPECT_EQ(b.allKeys(), (std::vector<std::string>{"Title", "added", "title", "year", "zeta"}));
    EXPECT_EQ(b.string("added"), "added");
    EXPECT_EQ(b.value("extra"), nullptr);
    EXPECT_EQ(b.clearedKeys(), std::vector<std::string>{"gone"});
    b.set("gone", 2.5);
    EXPECT_TRUE(b.clearedKeys().empty()) << "a key given a value again is no longer cleared";
}

TEST(ChangeTokenArchive, RoundTripsAndRejectsOtherBytes) {
    CKServerChangeToken token("store-1", 3, 42);
    EXPECT_EQ(CKServerChangeToken::unarchived(CKServerChangeToken::archivedData(token)), token);
    EXPECT_FALSE(CKServerChangeToken::unarchived(CKServerChangeToken::archivedData(std::nullopt)));
    EXPECT_FALSE(CKServerChangeToken::unarchived(Data(std::string_view("not an archive"))));
    EXPECT_FALSE(CKServerChangeToken::unarchived(Data()));
}

} // namespace

// A link planted in the place of the store file or of its journals: SQLite would write through
// it (the journals beside what it names). Each is set aside, and its target keeps its bytes.
TEST(CloudStoreFile, LinksInThePlaceOfTheStoreOrItsJournalsAreSetAsideAndNotWritten) {
    namespace fs = std::filesystem;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(std::string("planted at CloudStore.sqlite") + suffix);
        const std::string folder =
            FileManager::defaultManager().temporaryDirectory() + "/linked-cloud-" + UUID().uuidString();
        fs::create_directories(folder);
        const std::string path = folder + "/CloudStore.sqlite";
        const fs::path target =
            fs::path(std::getenv("LUMORA_HOME")).parent_path() / ("outside-" + UUID().uuidString());
        const std::string targetBytes(10000, 't');
        std::ofstream(target, std::ios::binary) << targetBytes;
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::create_symlink(target, path + suffix);
        {
            std::optional<CKError> error;
            auto backend = cloudkit::makeSQLiteBackend(path, &error);
            ASSERT_TRUE(backend) << (error ? error->localizedDescription() : "");
            ASSERT_FALSE(backend->transact([](cloudkit::BackendTransaction& t) {
                t.putZone("media", cloudkit::ZoneRow{1, 0, true});
                for (int i = 0; i < 50; ++i)
                    t.putRecord("media", "item-" + std::to_string(i),
                                cloudkit::RecordRow{"MediaItem", std::vector<uint8_t>(2000, uint8_t(i)), i});
            }));
        }
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), targetBytes);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << "the target's mode is its own";
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
        bool aside = false;
        for (auto& entry : fs::directory_iterator(folder))
            aside |= entry.path().filename().string().starts_with(std::string("CloudStore.sqlite") + suffix +
                                                                  ".link-") &&
                     fs::is_symlink(entry.symlink_status());
        EXPECT_TRUE(aside);
    }
}
