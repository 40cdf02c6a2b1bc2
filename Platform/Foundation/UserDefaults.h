#pragma once
// Persistent key-value preferences, one property-list file per domain.
//
// standard() keeps "<preferences directory>/<bundle identifier>.plist"; a suite
// keeps "<preferences directory>/<suiteName>.plist". All instances of one
// domain in this process share one in-memory store, so a write through one is
// read through the others at once. Writes stay in memory until synchronize()
// or process exit, which write the whole file atomically (temporary file in
// the same folder, fsync, rename). Thread-safe.
//
// Reads look in the domain first, then in the registration domain
// (registerDefaults; never written to disk).
//
// Presence rules of the typed reads (as on the platform):
//   bool     absent or not convertible -> false. A number is true when non-zero;
//            a string is true for "YES"/"true" (any case) or a non-zero integer
//            prefix ("1", "2abc"), false otherwise.
//   integer  absent -> 0. bool -> 0/1; real -> truncated; a string -> its
//            leading integer ("42", " -7x" -> -7, "3.9" -> 3, "YES" -> 0).
//   double   absent -> 0. bool -> 0/1; a string -> its leading decimal number.
//   string   a string -> itself; a number -> its text ("42", "2.5", a bool
//            "1"/"0"), as the platform's string(forKey:) does; anything else
//            or absent -> nullopt.
//   array / dictionary / data / date: only a value of that type, else nullopt.
//   stringArray: an array whose every element is a string, else nullopt.
//
// Setting a value posts UserDefaults::didChangeNotification (object: this
// instance when it is owned by a shared_ptr) on the default centre, on the
// thread that set it, after the store's lock is released.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/PropertyList.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

    static std::shared_ptr<UserDefaults> standard();
    // A suite of its own. A name that is not a plain file name (empty, with
    // "/", starting with ".") keeps its values in memory only: synchronize()
    // then returns false.
    static std::shared_ptr<UserDefaults> make(const std::string& suiteName);
    explicit UserDefaults(const std::string& suiteName);
    ~UserDefaults();

    std::optional<PropertyListValue> object(const std::string& key) const;
    // bool/double/float are keywords here: these keep the platform's other spelling.
    bool boolForKey(const std::string& key) const;
    int64_t integer(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }
    std::optional<std::string> string(const std::string& key) const;
    std::optional<PropertyListValue::Array> array(const std::string& key) const;
    std::optional<PropertyListValue::Dictionary> dictionary(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;

    void set(bool value, const std::string& key) { set(PropertyListValue(value), key); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) void set(T value, const std::string& key) {
        set(PropertyListValue(static_cast<int64_t>(value)), key);
    }
    void set(double value, const std::string& key) { set(PropertyListValue(value), key); }
    void set(const char* value, const std::string& key) { set(PropertyListValue(std::string(value)), key); }
    void set(const std::string& value, const std::string& key) { set(PropertyListValue(value), key); }
    void set(const Data& value, const std::string& key) { set(PropertyListValue(value), key); }
    void set(const Date& value, const std::string& key) { set(PropertyListValue(value), key); }
    void set(const std::vector<std::string>& value, const std::string& key) {
        set(PropertyListValue(value), key);
    }
    void set(const PropertyListValue::Array& value, const std::string& key) {
        set(PropertyListValue(value), key);
    }
    void set(const PropertyListValue::Dictionary& value, const std::string& key) {
        set(PropertyListValue(value), key);
    }
    void set(const PropertyListValue& value, const std::string& key);
    // nullopt removes the key, like setting nil.
    void set(const std::optional<PropertyListValue>& value, const std::string& key);
    void set(std::nullopt_t, const std::string& key) { removeObject(key); }
    void removeObject(const std::string& key);

    // Values read when the domain has none; kept in memory only. Later calls
    // add to (and override) earlier ones.
    void registerDefaults(const PropertyListValue::Dictionary& defaults);

    // Registration domain overlaid with the persistent domain.
    PropertyListValue::Dictionary dictionaryRepresentation() const;
    // The persistent domain alone (what the file holds).
    PropertyListValue::Dictionary persistentDomain() const;

    // Writes pending changes; true when the file is current afterwards.
    bool synchronize();

    // The file this domain lives in; empty for a memory-only suite.
    std::string filePath() const;

    struct Store;

private:
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    UserDefaults(PrivateTag, std::shared_ptr<Store> store);

private:
    void notifyChange();

    std::shared_ptr<Store> store_;
};
