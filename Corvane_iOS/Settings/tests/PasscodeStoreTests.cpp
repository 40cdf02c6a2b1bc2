// The passcode store over the real secret store in the test's container and the real
// user-defaults file: only a salted scrypt hash is kept, the earlier versions' plain value is
// moved, and wrong entries are counted across restarts.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Security/Crypto.h"
#include "Platform/Security/Keychain.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// LUMORA_HOME has to be set before these tests run: getenv returns null for an unset name, and a
// std::string cannot be made from null.
std::string secretsFolder() {
    return std::string(std::getenv("LUMORA_HOME")) + "/Library/Application Support/lumora-secrets";
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the entry itself and does not follow a link. The mask drops the file type but
// keeps the set-id and sticky bits, so comparing with 0600 or 0700 is exact.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The read has two levels: ok() tells whether the store could be read, and an empty value means
// that there is no such item. The last argument makes parse return a discarded value for bad text
// where it would otherwise throw.
nlohmann::json storedItem() {
    auto item = GenericPasswordItem{"lumora", "app-passcode"}.read();
    EXPECT_TRUE(item.ok());
    if (!item.ok() || !item.value()) return {};
    return nlohmann::json::parse(*item.value(), nullptr, false);
}

// Text that cannot be decoded gives an empty string, so the size is asserted before the bytes are
// used.
std::string decoded(const nlohmann::json& item, const char* field) {
    auto data = Data::fromBase64(item.value(field, ""));
    return data ? std::string(data->bytes().begin(), data->bytes().end()) : std::string();
}

class PasscodeStore : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        // The delay test installs a clock that refers to one of its local variables, so the clock
        // must not stay in place for the next test.
        Date::setNowProvider({});
        std::error_code ignored;
        // One test puts a plain file where the secrets folder belongs. It has to go before
        // clear(), which works on that store.
        if (fs::is_regular_file(secretsFolder(), ignored)) fs::remove(secretsFolder(), ignored);
        clear();
    }
    static void clear() {
        CXPasscodeStore::removePasscode();
        // The plain key is removed directly as well, so the clean-up does not rest only on
        // removePasscode, which is itself under test.
        CXDefaults::set(std::nullopt, "userPasscode");
    }
};

TEST_F(PasscodeStore, OnlyASaltedScryptHashIsKeptAndEachSetUpDrawsANewSalt) {
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    EXPECT_FALSE(CXPasscodeStore::matches("4821")) << "no passcode matches nothing";
    ASSERT_EQ(CXPasscodeStore::setPasscode("4821"), std::nullopt);
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    auto first = storedItem();
    EXPECT_EQ(first.value("scheme", ""), "scrypt");
    // log2N is the exponent of scrypt's cost: 15 means N = 32768. With r = 8 one check needs 128 *
    // 32768 * 8 bytes, which is 32 MiB. These numbers are stored with the hash, as a later check
    // has to repeat the same computation.
    EXPECT_EQ(first.value("log2N", 0), 15);
    EXPECT_EQ(first.value("r", 0), 8);
    EXPECT_EQ(first.value("p", 0), 1);
    const auto salt = decoded(first, "salt"), hash = decoded(first, "hash");
    ASSERT_EQ(salt.size(), 16u);
    ASSERT_EQ(hash.size(), 32u);
    // The hash is computed again here from the stored salt, which ties the item to the digits and
    // not just to the right sizes.
    EXPECT_EQ(Crypto::scrypt("4821", salt, 15, 8, 1, 32), hash)
        << "the hash is scrypt of the digits and salt";

    // Neither file holds the digits, and the decrypted item holds only the hash.
    for (const char* name : {"secrets", "key"}) {
        const auto path = fs::path(secretsFolder()) / name;
        EXPECT_EQ(fileBytes(path).find("4821"), std::string::npos) << name;
        EXPECT_EQ(modeOf(path), 0600u) << name;
    }
    EXPECT_EQ(modeOf(secretsFolder()), 0700u);
    EXPECT_EQ(first.dump().find("4821"), std::string::npos);

    // The wrong entries are one digit off, one digit short, one digit too long and empty, so
    // neither a shared beginning nor a cut-off entry may pass.
    struct Case {
        const char* entry;
        bool matches;
    } cases[] = {{"4821", true}, {"4822", false}, {"482", false}, {"48210", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CXPasscodeStore::matches(c.entry), c.matches) << c.entry;

    // The same digits are set again. The salt is drawn anew, so the hash differs too, and the
    // digits still match against the new item.
    ASSERT_EQ(CXPasscodeStore::setPasscode("4821"), std::nullopt);
    auto second = storedItem();
    EXPECT_NE(decoded(second, "salt"), salt);
    EXPECT_NE(decoded(second, "hash"), hash);
    EXPECT_TRUE(CXPasscodeStore::matches("4821"));
}

TEST_F(PasscodeStore, AnEarlierVersionsPlainPasscodeUnlocksWithTheSameDigitsAndItsKeyIsThenGone) {
    // Only the plain key exists at this point, and it already counts as a passcode. Once the right
    // digits have matched, that key must be gone.
    CXDefaults::set(std::optional<std::string>("1357"), "userPasscode");
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    EXPECT_TRUE(CXPasscodeStore::matches("1357"));
    EXPECT_FALSE(CXDefaults::object("userPasscode").has_value());
    // Every file in the preferences folder is searched, because removing the key from memory is
    // not enough: the digits must have left the disk as well.
    for (const auto& entry :
         fs::directory_iterator(std::string(std::getenv("LUMORA_HOME")) + "/Library/Preferences"))
        EXPECT_EQ(fileBytes(entry.path()).find("1357"), std::string::npos) << entry.path();
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    EXPECT_TRUE(CXPasscodeStore::matches("1357")) << "now from the store";
    EXPECT_FALSE(CXPasscodeStore::matches("7531"));
}

TEST_F(PasscodeStore, WhileTheStoreCannotTakeTheEarlierPasscodeItsKeyStaysAndIsStillChecked) {
    CXPasscodeStore::removePasscode();
    // A plain file at the folder's path makes the store fail for any user, while taking away
    // permissions would not stop root. The parent is created first, since the file could not be
    // written without it.
    fs::remove_all(secretsFolder());
    fs::create_directories(fs::path(secretsFolder()).parent_path());
    std::ofstream(secretsFolder()) << "not a folder";
    CXDefaults::set(std::optional<std::string>("2468"), "userPasscode");
    EXPECT_TRUE(CXPasscodeStore::hasPasscode());
    EXPECT_TRUE(CXPasscodeStore::matches("2468"));
    EXPECT_FALSE(CXPasscodeStore::matches("8642"));
    EXPECT_EQ(CXDefaults::string("userPasscode"), std::optional<std::string>("2468"))
        << "not removed before it is kept";

    // With the obstacle gone, the next correct entry completes the move, and only now does the
    // plain key disappear.
    fs::remove(secretsFolder());
    EXPECT_TRUE(CXPasscodeStore::matches("2468"));
    EXPECT_FALSE(CXDefaults::object("userPasscode").has_value());
}

TEST_F(PasscodeStore, RemovalDeletesTheStoredHashTheRetryStateAndTheEarlierKey) {
    ASSERT_EQ(CXPasscodeStore::setPasscode("1111"), std::nullopt);
    CXPasscodeStore::recordFailure();
    // All three pieces exist at once here: the hash, one recorded failure and a plain key. A plain
    // key left behind would count as a passcode again after the removal.
    CXDefaults::set(std::optional<std::string>("2222"), "userPasscode");
    EXPECT_EQ(CXPasscodeStore::removePasscode(), std::nullopt);
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    EXPECT_FALSE(CXDefaults::object("userPasscode").has_value());
    EXPECT_EQ(GenericPasswordItem({"lumora", "app-passcode"}).read().value(), std::nullopt);
    EXPECT_EQ(CXPasscodeStore::retryState().failures, 0);
}

TEST_F(PasscodeStore, WrongEntriesAreRefusedForADoublingDelayKeptOnDiskUntilACorrectOne) {
    // The delay is 30 * 2^(failures - 5) seconds from the fifth failure on, capped at 900. Nine
    // failures give 30 * 16 = 480, ten would give 960 and get 900. The entry for 40 shows that a
    // large count stays at the cap and does not overflow.
    struct Delay {
        int failures;
        double seconds;
    } delays[] = {{0, 0}, {4, 0}, {5, 30}, {6, 60}, {7, 120}, {9, 480}, {10, 900}, {40, 900}};
    for (const auto& d : delays)
        EXPECT_EQ(CXPasscodeStore::refusalDelay(d.failures), d.seconds) << d.failures;

    double now = 1'800'000'000;
    // The clock reads now by reference, so every later change to the variable moves the time that
    // the store sees.
    Date::setNowProvider([&] { return now; });
    // The loop records four failures, none of which locks anything. The fifth, recorded after it,
    // is the first with a delay.
    for (int i = 1; i < CXPasscodeStore::kFreeTries; ++i)
        EXPECT_EQ(CXPasscodeStore::recordFailure().lockedUntil, 0);
    EXPECT_EQ(CXPasscodeStore::retryWaitRemaining(), 0);
    auto state = CXPasscodeStore::recordFailure();
    EXPECT_EQ(state.failures, 5);
    EXPECT_EQ(state.lockedUntil, now + 30);
    now += 10;
    // What a restarted app reads: the state comes from the secret store's file.
    EXPECT_EQ(CXPasscodeStore::retryState().failures, 5);
    EXPECT_EQ(CXPasscodeStore::retryWaitRemaining(), 20);
    now += 20;
    EXPECT_EQ(CXPasscodeStore::retryWaitRemaining(), 0);
    // The lock has run out but the count has not: this is the sixth failure, so it earns 60
    // seconds from the current time.
    EXPECT_EQ(CXPasscodeStore::recordFailure().lockedUntil, now + 60);
    // A clock set back does not hold entries longer than the longest delay.
    now -= 100'000;
    // The lock now lies 100,060 seconds ahead of the clock. The wait is cut to 60, the delay that
    // six failures earn, so the user is not shut out for more than a day.
    EXPECT_EQ(CXPasscodeStore::retryWaitRemaining(), 60);
    CXPasscodeStore::resetFailures();
    EXPECT_EQ(CXPasscodeStore::retryState().failures, 0);
    EXPECT_EQ(CXPasscodeStore::retryWaitRemaining(), 0);
}

TEST_F(PasscodeStore, ADamagedRetryStateIsReadAsNoneInsteadOfEndingTheApp) {
    // Wrong-typed values made the reader throw at every passcode check.
    const GenericPasswordItem retry{"lumora", "app-passcode-retry"};
    // Three of the texts hold a usable part, such as a count of 7 beside a lock time that is not a
    // number. The count must still read as 0, so one bad or absent field discards the whole state.
    for (const char* stored :
         {R"({"failures":"7","lockedUntil":0})", R"({"failures":7,"lockedUntil":"soon"})",
          R"({"failures":7})", R"([7])", "not json"}) {
        ASSERT_EQ(retry.addOrUpdate(stored), std::nullopt);
        EXPECT_EQ(CXPasscodeStore::retryState().failures, 0) << stored;
        EXPECT_EQ(CXPasscodeStore::retryWaitRemaining(), 0) << stored;
    }
    // The same count with two proper numbers is accepted, which shows that the texts above were
    // refused for their damage and not for the value 7.
    ASSERT_EQ(retry.addOrUpdate(R"({"failures":7,"lockedUntil":0})"), std::nullopt);
    EXPECT_EQ(CXPasscodeStore::retryState().failures, 7);
}

TEST_F(PasscodeStore, AStoredItemIsReadOnlyWithParametersThisStoreCouldHaveWritten) {
    // This record has the sizes and parameters that setPasscode writes. It must survive being
    // written and parsed, or the refusals below would prove nothing.
    const CXPasscodeStore::Record good{15, 8, 1, std::string(16, 's'), std::string(32, 'h')};
    EXPECT_EQ(CXPasscodeStore::parseRecord(CXPasscodeStore::serialiseRecord(good)), good);
    // Each call starts from the good record and replaces a single field, so a refusal can only
    // come from that field.
    auto with = [&](const char* key, nlohmann::json value) {
        auto json = nlohmann::json::parse(CXPasscodeStore::serialiseRecord(good));
        json[key] = std::move(value);
        return json.dump();
    };
    // The cost parameters need limits because they come from the stored item and decide how much
    // work a check does: log2N = 40 would ask scrypt for 2^40 rounds and the memory to match. A
    // wrong type or a null must give nullopt and not an exception.
    const std::string damaged[] = {"",
                                   "not json",
                                   "[]",
                                   with("scheme", "pbkdf2"),
                                   with("scheme", 1),
                                   with("log2N", 40),
                                   with("log2N", -1),
                                   with("r", 0),
                                   with("r", 4096),
                                   with("p", "1"),
                                   with("salt", "c2FsdA=="),
                                   with("hash", "%%%"),
                                   with("hash", nullptr)};
    for (const auto& text : damaged)
        EXPECT_EQ(CXPasscodeStore::parseRecord(text), std::nullopt) << text;

    // A damaged item: no passcode is found and nothing matches (the log says why).
    ASSERT_EQ(GenericPasswordItem({"lumora", "app-passcode"}).addOrUpdate(with("log2N", 40)), std::nullopt);
    // An item does exist here, so hasPasscode must look at whether it can be parsed and not only
    // at whether it is there.
    EXPECT_FALSE(CXPasscodeStore::hasPasscode());
    EXPECT_FALSE(CXPasscodeStore::matches("1234"));
}

} // namespace
