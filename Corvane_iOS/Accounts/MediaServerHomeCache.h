#pragma once
// The app-wide disk store of media servers' home pages ("MediaServer"): one entry per server
// id, each the serialised list of that server's home sections. Entries never expire and have
// no size limit; a write replaces the entry whole. The home screen shows a server's entry
// before the server answers; removing a server removes its entry.
//
// One file per key under Library/Caches/MediaServer, written atomically, so a crash leaves
// the old or the new entry. Any thread.

#include "Corvane_iOS/Model/ModelJSON.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DiskStorage {
public:
    // A store in Library/Caches/<name>; none when its folder cannot be made.
    static std::shared_ptr<DiskStorage> make(const std::string& name);

    Status setData(const Data& data, const std::string& key);
    // None when there is no entry (or it cannot be read).
    std::optional<Data> data(const std::string& key) const;
    Status removeObject(const std::string& key);

    // A list of records in their JSON form.
    template <class T> Status setObject(const std::vector<T>& list, const std::string& key) {
        auto text = ModelJSON::encode(list);
        if (!text) return text.error();
        return setData(Data(*text), key);
    }
    template <class T> Result<std::vector<T>> object(const std::string& key) const {
        auto stored = data(key);
        if (!stored) return ModelJSON::makeError(ModelJSONCannotRead, "no entry for " + key);
        return ModelJSON::decode<std::vector<T>>(stored->toString());
    }

    const std::string& folder() const { return folder_; }

private:
    explicit DiskStorage(std::string folder) : folder_(std::move(folder)) {}
    std::string fileFor(const std::string& key) const;

    std::string folder_;
};

// The media servers' home cache, made on first use; none for the rest of the process when it
// could not be made (callers then skip caching).
const std::shared_ptr<DiskStorage>& mediaServerHomeCache();
