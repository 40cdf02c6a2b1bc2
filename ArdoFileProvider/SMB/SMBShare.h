#pragma once
// One share of an SMB server, as the share list and the connected-share state hold it. A value.

#include <optional>
#include <string>
#include <vector>

struct SMB2ShareInfo;

struct SMBShare {
    // The share name as the server reports it; the name that is connected.
    std::string name;
    // The server's remark; none for a share set by connectShare. An empty remark stays empty.
    std::optional<std::string> comment;

    bool operator==(const SMBShare&) const = default;

    // One share per pair, in the server's order, comments kept.
    static std::vector<SMBShare> shares(const std::vector<SMB2ShareInfo>& list);
};
