#pragma once
// Deadlines on the process clock, earliest first, ties in the order added. Not thread-safe:
// its owner guards it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

class TimerHeap {
public:
    uint64_t add(double deadline, std::function<void()> fire) {
        uint64_t id = nextId_++;
        entries_.emplace(Key{deadline, id}, std::move(fire));
        deadlines_.emplace(id, deadline);
        return id;
    }

    // Returns the removed entry so that its captures are released outside the owner's lock.
    std::function<void()> take(uint64_t id) {
        auto it = deadlines_.find(id);
        if (it == deadlines_.end()) return nullptr;
        auto node = entries_.extract(Key{it->second, id});
        deadlines_.erase(it);
        return std::move(node.mapped());
    }

    std::optional<double> next() const {
        if (entries_.empty()) return std::nullopt;
        return entries_.begin()->first.first;
    }

    std::vector<std::function<void()>> popDue(double now) {
        std::vector<std::function<void()>> due;
        while (!entries_.empty() && entries_.begin()->first.first <= now) {
            auto node = entries_.extract(entries_.begin());
            deadlines_.erase(node.key().second);
            due.push_back(std::move(node.mapped()));
        }
        return due;
    }

    bool empty() const { return entries_.empty(); }

private:
    using Key = std::pair<double, uint64_t>;
    std::map<Key, std::function<void()>> entries_;
    std::unordered_map<uint64_t, double> deadlines_;
    uint64_t nextId_ = 1;
};
