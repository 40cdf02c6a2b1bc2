#pragma once
// This user's own key and IV for the stored secrets, in place of the pair built into every
// copy of the app. Made at random on first use and kept 0600 in the container's Library
// folder, with a copy in the cloud store's folder: the user's other devices take that copy,
// so secrets in synced records open there too. Any thread.

#include <optional>
#include <string>

namespace UserCipherKey {

struct Pair {
    std::string key; // 16 bytes
    std::string iv;  // 16 bytes
};

// The pair of the current container; nullopt when it can be neither read nor made.
std::optional<Pair> current();

} // namespace UserCipherKey
