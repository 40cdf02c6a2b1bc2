#pragma once
// The ids of parent records (file sources, providers) that cloud sync has already saved in the
// cloud, so that a child is uploaded only after its parent. Kept in the standard user defaults
// under "relationTrustRecords" as a JSON array of upper-case UUID texts, in the order added.
// Any thread: the changes are serialised, each one read, change and write of the whole list.

#include "Platform/Foundation/UUID.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class UserDefaults;

class RelationTrustManager {
public:
    static RelationTrustManager& shared();
    RelationTrustManager();

    // The stored ids; empty when nothing is stored or the value cannot be read.
    std::vector<UUID> loadRecords() const;
    // The ids of the stored text; empty unless it is a JSON array of UUID texts.
    static std::vector<UUID> decodeRecords(std::string_view text);
    // Replaces the stored list.
    void saveRecords(const std::vector<UUID>& records);
    // Appends the id unless it is stored already (then nothing is written).
    void addRecord(const UUID& id);
    // Removes every copy of the id; writes the list back in any case.
    void removeRecord(const UUID& id);

private:
    std::shared_ptr<UserDefaults> userDefaults;
    const std::string key = "relationTrustRecords";
    std::mutex changeLock_;
};
