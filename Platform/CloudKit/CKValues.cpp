// Records, errors and change tokens.

#include "Platform/CloudKit/CKError.h"
#include "Platform/CloudKit/CKRecord.h"
#include "Platform/CloudKit/CKServerChangeToken.h"
#include "Platform/Foundation/PropertyList.h"

#include <algorithm>

// Without a message the text ends at the code; with one, a colon and the message follow.
std::string CKError::localizedDescription() const {
    std::string text = std::string(CKErrorDomain) + " error " + std::to_string(codeValue());
    return message.empty() ? text : text + ": " + message;
}

// The pointer leads into the record's own field vector. Setting, clearing or removing a key may
// move the fields, so use it before the next change.
const CKFieldValue* CKRecord::value(const std::string& key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : &it->second;
}

std::optional<std::string> CKRecord::string(const std::string& key) const {
    auto* v = value(key);
    if (!v) return std::nullopt;
    if (auto* s = std::get_if<std::string>(v)) return *s;
    return std::nullopt;
}

// The kind must fit exactly and nothing is converted: a double 3.0 read as an integer gives
// absent.
std::optional<int64_t> CKRecord::integer(const std::string& key) const {
    auto* v = value(key);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(v)) return *i;
    return std::nullopt;
}

std::optional<double> CKRecord::doubleValue(const std::string& key) const {
    auto* v = value(key);
    if (auto* d = v ? std::get_if<double>(v) : nullptr) return *d;
    return std::nullopt;
}

std::optional<CKDateValue> CKRecord::date(const std::string& key) const {
    auto* v = value(key);
    if (auto* d = v ? std::get_if<CKDateValue>(v) : nullptr) return *d;
    return std::nullopt;
}

std::optional<bool> CKRecord::boolean(const std::string& key) const {
    auto i = integer(key);
    if (i && (*i == 0 || *i == 1)) return *i == 1;
    return std::nullopt;
}

std::optional<std::vector<std::string>> CKRecord::strings(const std::string& key) const {
    auto* v = value(key);
    if (auto* l = v ? std::get_if<std::vector<std::string>>(v) : nullptr) return *l;
    return std::nullopt;
}

// A key keeps the place of its first assignment: assigning a, b and a again leaves a, b.
void CKRecord::markChanged(const std::string& key) {
    if (std::find(changedKeys_.begin(), changedKeys_.end(), key) == changedKeys_.end()) changedKeys_.push_back(key);
}

void CKRecord::set(const std::string& key, CKFieldValue value) {
    fields_[key] = std::move(value);
    markChanged(key);
}

// The key leaves the fields but stays among the changed ones, and that pair is what clearedKeys()
// looks for.
void CKRecord::setNil(const std::string& key) {
    nilAssigned_ = true;
    fields_.erase(key);
    markChanged(key);
}

// Forgets the assignment as well as the value, so a save leaves the store's value alone, where
// setNil() would have it removed.
void CKRecord::remove(const std::string& key) {
    fields_.erase(key);
    changedKeys_.erase(std::remove(changedKeys_.begin(), changedKeys_.end(), key), changedKeys_.end());
}

std::vector<std::string> CKRecord::clearedKeys() const {
    std::vector<std::string> keys;
    if (!nilAssigned_) return keys;
    // A key set to nil and later given a value is in the fields again and does not count as
    // cleared.
    for (auto& key : changedKeys_)
        if (!fields_.count(key)) keys.push_back(key);
    return keys;
}

std::vector<std::string> CKRecord::allKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, v] : fields_) keys.push_back(k);
    return keys;
}

namespace {
// The class name a secure decoder insists on: bytes of any other archive read as no token.
constexpr const char* kTokenClass = "CKServerChangeToken";
}

// An absent token is archived under the class NSNull, which unarchived() reads as none because the
// class differs.
Data CKServerChangeToken::archivedData(const std::optional<CKServerChangeToken>& token) {
    PropertyListValue::Dictionary root;
    root["$class"] = token ? kTokenClass : "NSNull";
    if (token) {
        root["store"] = token->storeIdentity_;
        root["generation"] = token->generation_;
        root["sequence"] = token->sequence_;
    }
    return PropertyListSerialization::data(PropertyListValue(root));
}

// Gives a token only when the class matches and all three parts are there with the right kind. A
// partly readable archive gives none, so the caller starts the feed from the beginning instead of
// from a wrong position.
std::optional<CKServerChangeToken> CKServerChangeToken::unarchived(const Data& data) {
    auto plist = PropertyListSerialization::propertyList(data);
    if (!plist.ok()) return std::nullopt;
    const PropertyListValue& root = plist.value();
    auto* cls = root.find("$class");
    if (!cls || !cls->stringValue() || *cls->stringValue() != kTokenClass) return std::nullopt;
    auto* store = root.find("store");
    auto* generation = root.find("generation");
    auto* sequence = root.find("sequence");
    if (!store || !store->stringValue() || !generation || !generation->integerValue() || !sequence ||
        !sequence->integerValue())
        return std::nullopt;
    return CKServerChangeToken(*store->stringValue(), *generation->integerValue(), *sequence->integerValue());
}
