/*
 * Hashes, checks and replaces the app passcode and counts wrong entries, in two separate keychain
 * items. The functions that change either item hold one mutex for their whole run; it is not
 * recursive, so storedRecord(), moveLegacy() and retryState(), which run under it, must not lock
 * it again. matches() neither consults nor changes the retry state: callers ask
 * retryWaitRemaining() and report the outcome through recordFailure() or resetFailures().
 */
#include "Corvane_iOS/Settings/CXPasscodeStore.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Security/Crypto.h"
#include "Platform/Security/Keychain.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

namespace CXPasscodeStore {

namespace {

constexpr const char* kLegacyKey = "userPasscode";
const GenericPasswordItem kPasscodeItem{"lumora", "app-passcode"};
const GenericPasswordItem kRetryItem{"lumora", "app-passcode-retry"};

// Moves and checks are serialised so that one legacy value is moved once.
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

// The salt is drawn anew on each call, so the same passcode gives a different hash every time.
std::optional<Record> makeRecord(const std::string& passcode) {
    auto salt = Crypto::randomBytes(kSaltBytes);
    if (!salt) return std::nullopt;
    Record record;
    record.salt = std::move(*salt);
    auto hash = Crypto::scrypt(passcode, record.salt, record.log2N, record.r, record.p, kHashBytes);
    if (!hash) return std::nullopt;
    record.hash = std::move(*hash);
    return record;
}

// Uses the parameters and hash length stored in the record, not today's constants, so raising
// those leaves existing records checkable. A failed hash counts as no match.
bool recordMatches(const Record& record, const std::string& entry) {
    auto hash = Crypto::scrypt(entry, record.salt, record.log2N, record.r, record.p, record.hash.size());
    return hash && Crypto::constantTimeEquals(*hash, record.hash);
}

std::optional<std::string> legacyPasscode() {
    auto value = CXDefaults::object(kLegacyKey);
    // Only a non-empty string counts; a number under the key is not taken for a passcode.
    if (!value || !value->isString()) return std::nullopt;
    auto text = CXDefaults::string(kLegacyKey);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

void removeLegacyKey() {
    if (CXDefaults::object(kLegacyKey)) CXDefaults::set(std::nullopt, kLegacyKey); // synchronizes
}

// The stored record; none when there is none or it cannot be read (reported in the log).
std::optional<Record> storedRecord() {
    auto stored = kPasscodeItem.read();
    if (!stored) {
        CXLogger::error("[Passcode] the secret store cannot be read: " +
                        stored.error().localizedDescription());
        return std::nullopt;
    }
    if (!stored.value()) return std::nullopt;
    auto record = parseRecord(*stored.value());
    if (!record) {
        CXLogger::error("[Passcode] the stored passcode item is damaged");
    }
    return record;
}

// With the lock held: the legacy value hashed into the store, then its key removed. The
// record of the legacy value comes back either way, so a failed write still checks it.
std::optional<Record> moveLegacy() {
    auto legacy = legacyPasscode();
    if (!legacy) return std::nullopt;
    auto record = makeRecord(*legacy);
    if (!record) return std::nullopt;
    if (auto error = kPasscodeItem.addOrUpdate(serialiseRecord(*record))) {
        CXLogger::error("[Passcode] the earlier passcode stays where it was: " +
                        error->localizedDescription());
        return record;
    }
    removeLegacyKey();
    CXLogger::info("[Passcode] the earlier version's passcode moved into the secret store");
    return record;
}

} // namespace

bool hasPasscode() {
    return storedRecord().has_value() || legacyPasscode().has_value();
}

bool matches(const std::string& entry) {
    std::lock_guard lock(storeMutex());
    auto record = storedRecord();
    if (!record) record = moveLegacy();
    if (!record) return false;
    return recordMatches(*record, entry);
}

Status setPasscode(const std::string& passcode) {
    std::lock_guard lock(storeMutex());
    auto record = makeRecord(passcode);
    if (!record)
        return NSError("LumoraPasscodeStore", 1, {{NSLocalizedDescriptionKey, "no secure random salt"}});
    // The legacy key goes only after this write succeeds, so a failure leaves the earlier passcode
    // in force.
    if (auto error = kPasscodeItem.addOrUpdate(serialiseRecord(*record))) return error;
    removeLegacyKey();
    (void)kRetryItem.remove();
    return std::nullopt;
}

Status removePasscode() {
    std::lock_guard lock(storeMutex());
    auto error = kPasscodeItem.remove();
    (void)kRetryItem.remove();
    // Without this the next matches() would move the old value back into the store.
    removeLegacyKey();
    return error;
}

// The fifth failure gives 30 s, the sixth 60, the ninth 480; the tenth would give 960 and is held
// at 900. Capping the doublings at 10 keeps the shift within an int however high the count goes.
double refusalDelay(int failures) {
    if (failures < kFreeTries) return 0;
    const int doublings = std::min(failures - kFreeTries, 10);
    return std::min(30.0 * double(1 << doublings), 15.0 * 60);
}

RetryState retryState() {
    RetryState state;
    auto stored = kRetryItem.read();
    if (!stored || !stored.value()) return state;
    auto json = JSONSerialization::parsed(*stored.value());
    auto failures = JSONSerialization::member<int>(json, "failures");
    auto lockedUntil = JSONSerialization::member<double>(json, "lockedUntil");
    if (!failures || !lockedUntil) {
        CXLogger::error("[CXPasscodeStore] the stored retry state is damaged; it starts again");
        return state;
    }
    // A negative count would grant extra free tries.
    state.failures = std::max(0, *failures);
    state.lockedUntil = *lockedUntil;
    return state;
}

// After six failures the wait is at most 60 s: with the clock set back an hour the difference is
// about 3660, and the clamp returns 60.
double retryWaitRemaining() {
    const auto state = retryState();
    if (state.lockedUntil <= 0) return 0;
    const double now = Date::now().timeIntervalSince1970();
    // A clock set back would otherwise hold the pad longer than the longest delay.
    return std::clamp(state.lockedUntil - now, 0.0, refusalDelay(state.failures));
}

RetryState recordFailure() {
    // Held across the read and the write, so that two wrong entries at once count as two.
    std::lock_guard lock(storeMutex());
    auto state = retryState();
    ++state.failures;
    const double delay = refusalDelay(state.failures);
    // The fourth failure leaves this at 0; the fifth sets it to now plus 30 s.
    state.lockedUntil = delay > 0 ? Date::now().timeIntervalSince1970() + delay : 0;
    if (auto error = kRetryItem.addOrUpdate(
            nlohmann::json{{"failures", state.failures}, {"lockedUntil", state.lockedUntil}}.dump()))
        CXLogger::error("[Passcode] the retry count cannot be kept: " + error->localizedDescription());
    return state;
}

// Removing the item is enough, since retryState() reads a missing one as zero failures and no
// lock.
void resetFailures() {
    std::lock_guard lock(storeMutex());
    (void)kRetryItem.remove();
}

} // namespace CXPasscodeStore
