#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <unistd.h>

struct UserDefaults::Store {
    std::string path; // empty: memory only
    std::mutex mutex;
    PropertyListValue::Dictionary values;
    PropertyListValue::Dictionary registered;
    bool dirty = false;

    // Caller holds the mutex.
    const PropertyListValue* find(const std::string& key) const {
        if (auto it = values.find(key); it != values.end()) return &it->second;
        if (auto it = registered.find(key); it != registered.end()) return &it->second;
        return nullptr;
    }

    // Caller holds the mutex.
    bool flush() {
        if (path.empty()) return false;
        if (!dirty) return true;
        Data contents = PropertyListSerialization::data(PropertyListValue(values));
        // Preferences may hold account names and tokens: owner only.
        if (auto error = FileManager::defaultManager().writeAtomically(path, contents, 0600)) {
            std::fprintf(stderr, "UserDefaults: cannot write %s: %s\n", path.c_str(),
                         error->localizedDescription().c_str());
            return false;
        }
        dirty = false;
        return true;
    }

    void load() {
        // A link in the file's place holds no preferences of ours: it is set aside unread.
        ContainerFile::setAsideLink(path);
        auto read = FileManager::defaultManager().readFile(path);
        if (!read) {
            // A missing file is a fresh domain; anything else is worth a line.
            auto underlying = read.error().underlyingError;
            if (!(underlying && underlying->code == ENOENT))
                std::fprintf(stderr, "UserDefaults: cannot read %s: %s\n", path.c_str(),
                             read.error().localizedDescription().c_str());
            return;
        }
        auto parsed = PropertyListSerialization::propertyList(*read);
        if (parsed && parsed->isDictionary()) {
            values = std::move(*parsed->dictionaryValue());
            return;
        }
        std::string reason = parsed ? "top level is not a dictionary"
                                    : parsed.error().userInfo.at(NSLocalizedFailureReasonErrorKey);
        setAside(reason);
    }

    // The unreadable file is kept for a person to look at, never overwritten
    // by the next write.
    void setAside(const std::string& reason) {
        std::string aside = path + ".corrupt";
        for (int n = 1; access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
            aside = path + "." + std::to_string(n) + ".corrupt";
        if (std::rename(path.c_str(), aside.c_str()) == 0)
            std::fprintf(stderr, "UserDefaults: %s is corrupt (%s); moved to %s, starting empty\n",
                         path.c_str(), reason.c_str(), aside.c_str());
        else
            std::fprintf(stderr,
                         "UserDefaults: %s is corrupt (%s) and cannot be moved aside (%s); starting empty\n",
                         path.c_str(), reason.c_str(), std::strerror(errno));
    }
};

namespace {

// One store per domain for the whole process; pending writes are flushed when
// the process exits normally.
class StoreRegistry {
public:
    std::shared_ptr<UserDefaults::Store> store(const std::string& domain, bool persistent) {
        std::lock_guard lock(mutex_);
        std::string path;
        if (persistent) path = FileManager::defaultManager().preferencesDirectory() + "/" + domain + ".plist";
        std::string key = persistent ? path : "memory:" + domain;
        auto& slot = stores_[key];
        if (!slot) {
            slot = std::make_shared<UserDefaults::Store>();
            slot->path = path;
            if (persistent) slot->load();
        }
        return slot;
    }

    ~StoreRegistry() {
        // A detached task may still look a store up while the process exits.
        std::lock_guard registryLock(mutex_);
        for (auto& [key, store] : stores_) {
            std::lock_guard lock(store->mutex);
            if (store->dirty) store->flush();
        }
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<UserDefaults::Store>> stores_;
};

StoreRegistry& registry() {
    // Made first so that it is destroyed after the registry's final flush.
    FileManager::defaultManager();
    static StoreRegistry instance;
    return instance;
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string_view skipSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return s;
}

// The leading integer of a text, as the platform's string-to-integer reads it:
// spaces, a sign, digits; the rest is ignored. Out of range clamps.
int64_t leadingInteger(std::string_view s) {
    s = skipSpace(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (overflow || magnitude > maxPositive + 1) return std::numeric_limits<int64_t>::min();
        return magnitude == maxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                            : -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > maxPositive) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

double leadingDouble(std::string_view s) {
    s = skipSpace(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    return r.ec == std::errc() ? d : 0;
}

int64_t clampToInteger(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // Never destroyed: work still running on other threads at exit may read it; the registry's
    // own end still flushes what is pending.
    static const auto* instance = new std::shared_ptr<UserDefaults>(std::make_shared<UserDefaults>(
        PrivateTag{}, registry().store(Bundle::main().bundleIdentifier(), true)));
    return *instance;
}

std::shared_ptr<UserDefaults> UserDefaults::make(const std::string& suiteName) {
    return std::make_shared<UserDefaults>(suiteName);
}

UserDefaults::UserDefaults(const std::string& suiteName)
    : store_(registry().store(suiteName, isPlainFileName(suiteName))) {
    if (!isPlainFileName(suiteName))
        std::fprintf(stderr,
                     "UserDefaults: suite name \"%s\" is not a file name; its values stay in memory\n",
                     suiteName.c_str());
}

UserDefaults::UserDefaults(PrivateTag, std::shared_ptr<Store> store) : store_(std::move(store)) {}

UserDefaults::~UserDefaults() = default;

std::optional<PropertyListValue> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(store_->mutex);
    if (auto value = store_->find(key)) return *value;
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = object(key);
    if (!value) return false;
    if (auto b = value->boolValue()) return *b;
    if (auto d = value->doubleValue()) return *d != 0;
    if (auto s = value->stringValue()) {
        if (equalsIgnoringCase(*s, "yes") || equalsIgnoringCase(*s, "true")) return true;
        return leadingInteger(*s) != 0;
    }
    return false;
}

int64_t UserDefaults::integer(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0;
    if (auto b = value->boolValue()) return *b ? 1 : 0;
    if (auto i = value->integerValue()) return *i;
    if (auto d = value->doubleValue()) return clampToInteger(*d);
    if (auto s = value->stringValue()) return leadingInteger(*s);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = object(key);
    if (!value) return 0;
    if (auto b = value->boolValue()) return *b ? 1 : 0;
    if (auto d = value->doubleValue()) return *d;
    if (auto s = value->stringValue()) return leadingDouble(*s);
    return 0;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (auto s = value->stringValue()) return *s;
    if (auto b = value->boolValue()) return *b ? "1" : "0";
    if (auto i = value->integerValue()) return std::to_string(*i);
    if (auto d = value->doubleValue()) {
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return std::string(buffer, r.ptr);
    }
    return std::nullopt;
}

std::optional<PropertyListValue::Array> UserDefaults::array(const std::string& key) const {
    auto value = object(key);
    if (value && value->isArray()) return std::move(*value->arrayValue());
    return std::nullopt;
}

std::optional<PropertyListValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    auto value = object(key);
    if (value && value->isDictionary()) return std::move(*value->dictionaryValue());
    return std::nullopt;
}

std::optional<Data> UserDefaults::data(const std::string& key) const {
    auto value = object(key);
    if (value && value->isData()) return *value->dataValue();
    return std::nullopt;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
    auto value = object(key);
    if (value && value->isDate()) return *value->dateValue();
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto value = object(key);
    if (!value || !value->isArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : *value->arrayValue()) {
        if (!element.isString()) return std::nullopt;
        out.push_back(*element.stringValue());
    }
    return out;
}

void UserDefaults::set(const PropertyListValue& value, const std::string& key) {
    {
        std::lock_guard lock(store_->mutex);
        store_->values.insert_or_assign(key, value);
        store_->dirty = true;
    }
    notifyChange();
}

void UserDefaults::set(const std::optional<PropertyListValue>& value, const std::string& key) {
    if (value)
        set(*value, key);
    else
        removeObject(key);
}

void UserDefaults::removeObject(const std::string& key) {
    {
        std::lock_guard lock(store_->mutex);
        if (store_->values.erase(key) > 0) store_->dirty = true;
    }
    notifyChange();
}

void UserDefaults::registerDefaults(const PropertyListValue::Dictionary& defaults) {
    std::lock_guard lock(store_->mutex);
    for (const auto& [key, value] : defaults)
        store_->registered.insert_or_assign(key, value);
}

PropertyListValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(store_->mutex);
    auto merged = store_->registered;
    for (const auto& [key, value] : store_->values)
        merged.insert_or_assign(key, value);
    return merged;
}

PropertyListValue::Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard lock(store_->mutex);
    return store_->values;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(store_->mutex);
    return store_->flush();
}

std::string UserDefaults::filePath() const {
    return store_->path;
}

void UserDefaults::notifyChange() {
    std::shared_ptr<void> self = weak_from_this().lock();
    NotificationCenter::defaultCenter()->post(didChangeNotification, std::move(self));
}
