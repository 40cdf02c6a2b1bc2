/*
 * Turns the server's share list into SMBShare values, copying names and comments in the given
 * order.
 */
#include "ArdoFileProvider/SMB/SMBShare.h"

#include "Platform/SMB2/SMB2Client.h"

std::vector<SMBShare> SMBShare::shares(const std::vector<SMB2ShareInfo>& list) {
    std::vector<SMBShare> out;
    out.reserve(list.size());
    for (const auto& share : list)
        out.push_back({share.name, share.comment});
    return out;
}
