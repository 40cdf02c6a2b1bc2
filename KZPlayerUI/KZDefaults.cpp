/*
 * Reads and writes the player's settings through one replaceable UserDefaults store. A read
 * fetches the raw value with object(), and a typed reader converts it or falls back to the
 * caller's default; the named number and switch getters supply the key and that default. The typed
 * setters wrap their value in a PropertyListValue and end in one helper that writes and
 * synchronizes. The pointer to the store is shared state behind a mutex. The preferred search
 * language takes a longer path: stored data is parsed as a property list, decoded into a record
 * and turned into a SearchLanguage.
 */
#include "KZPlayerUI/KZDefaults.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cmath>
#include <mutex>

namespace {

// Guards the slot that holds the store pointer, not the reads and writes made through that
// pointer.
std::mutex storeMutex;
std::shared_ptr<UserDefaults>& storeSlot() {
    // Never destroyed: work on other threads may read it at exit.
    static auto* store = new std::shared_ptr<UserDefaults>();
    return *store;
}

// The number a stored value holds, when it is one (a Boolean counts as 0 or 1).
std::optional<double> number(const PropertyListValue& value) {
    if (auto b = value.boolValue()) return *b ? 1.0 : 0.0;
    // An integer beyond 2^53 may be rounded here, as a double has 53 bits of precision; integer()
    // reads such values without this step.
    if (auto i = value.integerValue()) return static_cast<double>(*i);
    if (auto d = value.doubleValue()) return *d;
    return std::nullopt;
}

// Takes the store pointer once, so the write and the synchronize reach the same store even if
// setDefaults swaps it in between. No lock is held during either call.
void store(const std::optional<PropertyListValue>& value, const std::string& key) {
    auto defaults = KZDefaults::defaults();
    defaults->set(value, key);
    defaults->synchronize();
}

// A stored 0 stands for "never set" in these keys.
double oneForZero(double value) {
    return value == 0 ? 1.0 : value;
}

// Null stands for a missing entry, which decode turns into a failed decode.
const std::string* stringEntry(const PropertyListValue& record, const char* key) {
    auto entry = record.find(key);
    return entry ? entry->stringValue() : nullptr;
}

} // namespace

std::shared_ptr<UserDefaults> KZDefaults::defaults() {
    std::lock_guard lock(storeMutex);
    auto& slot = storeSlot();
    // The slot is bound by reference, so this assignment lasts beyond the call. It also runs after
    // setDefaults was given null, which brings the standard store back.
    if (!slot) slot = UserDefaults::standard();
    return slot;
}

// Affects later calls only: a caller that already got a pointer from defaults() shares ownership
// of the old store and keeps using it.
void KZDefaults::setDefaults(std::shared_ptr<UserDefaults> store) {
    std::lock_guard lock(storeMutex);
    storeSlot() = std::move(store);
}

std::optional<PropertyListValue> KZDefaults::object(const std::string& key) {
    return defaults()->object(key);
}

bool KZDefaults::boolForKey(const std::string& key, bool defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    if (auto b = value->boolValue()) return *b;
    auto n = number(*value);
    // Numbers count as a Boolean only when they are exactly 0 or 1: a stored 1.0 reads as true,
    // while 2 or 0.5 gives the default.
    if (n && (*n == 0 || *n == 1)) return *n == 1;
    return defaultValue;
}

// Tries the exact integer first, then a Boolean, then a real with a whole value: 3.0 reads as 3,
// while 2.5, NaN and infinity give the default. The range test has to come before the cast,
// because converting an out-of-range double to int64_t is undefined behaviour.
int64_t KZDefaults::integer(const std::string& key, int64_t defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    if (auto i = value->integerValue()) return *i;
    if (auto b = value->boolValue()) return *b ? 1 : 0;
    if (auto d = value->doubleValue()) {
        // Only a real without a fraction is an integer; 2^63 itself is not an int64.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0)
            return static_cast<int64_t>(*d);
    }
    return defaultValue;
}

double KZDefaults::doubleForKey(const std::string& key, double defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    return number(*value).value_or(defaultValue);
}

// Goes through double, so a stored real may lose precision when narrowed to float.
float KZDefaults::floatForKey(const std::string& key, float defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    auto n = number(*value);
    return n ? static_cast<float>(*n) : defaultValue;
}

std::optional<std::string> KZDefaults::string(const std::string& key) {
    auto value = object(key);
    // Numbers and Booleans are not turned into text. An empty string is still a value and is
    // returned as one.
    if (!value || !value->isString()) return std::nullopt;
    return *value->stringValue();
}

void KZDefaults::set(bool value, const std::string& key) {
    store(PropertyListValue(value), key);
}
void KZDefaults::set(int64_t value, const std::string& key) {
    store(PropertyListValue(value), key);
}
void KZDefaults::set(float value, const std::string& key) {
    store(PropertyListValue(value), key);
}
void KZDefaults::set(double value, const std::string& key) {
    store(PropertyListValue(value), key);
}

void KZDefaults::set(const std::optional<std::string>& value, const std::string& key) {
    // An absent string is passed on as an absent value, which is what removes the key; an empty
    // string is written like any other.
    store(value ? std::optional<PropertyListValue>(*value) : std::nullopt, key);
}

void KZDefaults::set(const std::optional<PropertyListValue>& value, const std::string& key) {
    store(value, key);
}

using K = SettingKeysLumora;

int64_t KZDefaults::defaultJumpInterval() {
    return integer(K::defaultJumpInterval, 10);
}
void KZDefaults::setDefaultJumpInterval(int64_t value) {
    set(value, K::defaultJumpInterval);
}
int64_t KZDefaults::defaultRewindJumpInterval() {
    return integer(K::defaultRewindJumpInterval, 10);
}
void KZDefaults::setDefaultRewindJumpInterval(int64_t value) {
    set(value, K::defaultRewindJumpInterval);
}
bool KZDefaults::enablePlayerBrightness() {
    return boolForKey(K::enablePlayerBrightness, false);
}
void KZDefaults::setEnablePlayerBrightness(bool value) {
    set(value, K::enablePlayerBrightness);
}
double KZDefaults::playerBrightness() {
    // Two cases end at 1.0: a missing key through the default, and a stored 0 through oneForZero.
    // Writing 0 therefore reads back as 1.0.
    return oneForZero(doubleForKey(K::playerBrightness, 1.0));
}
void KZDefaults::setPlayerBrightness(double value) {
    set(value, K::playerBrightness);
}
double KZDefaults::userInterfaceBrightness() {
    return oneForZero(doubleForKey(K::userInterfaceBrightness, 1.0));
}
void KZDefaults::setUserInterfaceBrightness(double value) {
    set(value, K::userInterfaceBrightness);
}
double KZDefaults::playbackSpeed() {
    return oneForZero(doubleForKey(K::playbackSpeed, 1.0));
}
void KZDefaults::setPlaybackSpeed(double value) {
    set(value, K::playbackSpeed);
}
bool KZDefaults::enableRememberPlaybackSpeed() {
    return boolForKey(K::enableRememberPlaybackSpeed, true);
}
void KZDefaults::setEnableRememberPlaybackSpeed(bool value) {
    set(value, K::enableRememberPlaybackSpeed);
}
bool KZDefaults::enablePlayContinuously() {
    return boolForKey(K::enablePlayContinuously, true);
}
int64_t KZDefaults::longPressSpeed() {
    // Being read as an integer, a stored 1.5 is not rounded but gives the default of 2.
    return integer(K::longPressSpeed, 2);
}
void KZDefaults::setLongPressSpeed(int64_t value) {
    set(value, K::longPressSpeed);
}
int64_t KZDefaults::progressBarTimeType() {
    return integer(K::progressBarTimeType, 0);
}
void KZDefaults::setProgressBarTimeType(int64_t value) {
    set(value, K::progressBarTimeType);
}
bool KZDefaults::playbackControlBG() {
    return boolForKey(K::playbackControlBG, true);
}
void KZDefaults::setPlaybackControlBG(bool value) {
    set(value, K::playbackControlBG);
}
bool KZDefaults::enableAutoSkipIntroCreditTime() {
    return boolForKey(K::enableAutoSkipIntroCreditTime, false);
}
void KZDefaults::setEnableAutoSkipIntroCreditTime(bool value) {
    set(value, K::enableAutoSkipIntroCreditTime);
}
bool KZDefaults::enableCustomIntroCreditTime() {
    return boolForKey(K::enableCustomIntroCreditTime, false);
}
void KZDefaults::setEnableCustomIntroCreditTime(bool value) {
    set(value, K::enableCustomIntroCreditTime);
}
double KZDefaults::customIntroCreditTime() {
    // Here 0 is a real value and is returned as it is, without oneForZero.
    return doubleForKey(K::customIntroCreditTime, 0);
}
void KZDefaults::setCustomIntroCreditTime(double value) {
    set(value, K::customIntroCreditTime);
}
bool KZDefaults::enableCustomEndCreditTime() {
    return boolForKey(K::enableCustomEndCreditTime, false);
}
void KZDefaults::setEnableCustomEndCreditTime(bool value) {
    set(value, K::enableCustomEndCreditTime);
}
double KZDefaults::customEndCreditTime() {
    return doubleForKey(K::customEndCreditTime, 0);
}
void KZDefaults::setCustomEndCreditTime(double value) {
    set(value, K::customEndCreditTime);
}
bool KZDefaults::doubleTapJump() {
    return boolForKey(K::doubleTapJump, true);
}
void KZDefaults::setDoubleTapJump(bool value) {
    set(value, K::doubleTapJump);
}
double KZDefaults::subtitleScale() {
    return doubleForKey(K::subtitleScale, 1);
}
void KZDefaults::setSubtitleScale(double value) {
    set(value, K::subtitleScale);
}
double KZDefaults::subtitlePosition() {
    return doubleForKey(K::subtitlePosition, 0);
}
void KZDefaults::setSubtitlePosition(double value) {
    set(value, K::subtitlePosition);
}

std::optional<SearchLanguage> KZDefaults::searchLanguageFirstly() {
    auto stored = object(K::searchLanguageFirstly);
    // The record has to be stored as data holding a serialized property list; a dictionary stored
    // directly, such as encoded() returns, does not pass this test.
    if (!stored || !stored->dataValue()) return std::nullopt;
    auto plist = PropertyListSerialization::propertyList(*stored->dataValue());
    if (!plist) return std::nullopt;
    auto language = SearchSubtitleLanguage::decode(*plist);
    if (!language) return std::nullopt;
    std::string code = language->iso639Language;
    // The comparison is exact and case-sensitive: "zh-hans" becomes "zh-cn", while "en" or
    // "zh-Hans" goes on unchanged.
    if (code == "zh-hans")
        code = "zh-cn";
    else if (code == "zh-hant")
        code = "zh-tw";
    // The name is looked up for the mapped code, so it can differ from displayName(), which asks
    // with the stored code. The stored localizedName is no fallback here.
    auto name = Locale::current().localizedStringForIdentifier(code);
    if (!name) return std::nullopt;
    return SearchLanguage(code, *name);
}

std::string SearchSubtitleLanguage::displayName() const {
    return Locale::current().localizedStringForIdentifier(iso639Language).value_or(localizedName);
}

// Gives the dictionary itself, not the data that searchLanguageFirstly() reads; it must be
// serialized before it is stored under that key.
PropertyListValue SearchSubtitleLanguage::encoded() const {
    return PropertyListValue::Dictionary{
        {"id", id}, {"localizedName", localizedName}, {"iso639Language", iso639Language}};
}

std::optional<SearchSubtitleLanguage> SearchSubtitleLanguage::decode(const PropertyListValue& value) {
    auto id = stringEntry(value, "id");
    auto name = stringEntry(value, "localizedName");
    auto language = stringEntry(value, "iso639Language");
    // Tests for presence, not content: an empty string passes, and one absent entry rejects the
    // whole record.
    if (!id || !name || !language) return std::nullopt;
    return SearchSubtitleLanguage{*id, *name, *language};
}
