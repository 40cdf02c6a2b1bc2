#pragma once
// The position in one zone's change feed: the store it came from, the zone's generation and its
// sequence. Opaque to callers; archived with secure coding for the defaults.

#include "Platform/Foundation/Data.h"

#include <cstdint>
#include <optional>
#include <string>

class CKServerChangeToken {
public:
    CKServerChangeToken(std::string storeIdentity, int64_t generation, int64_t sequence)
        : storeIdentity_(std::move(storeIdentity)), generation_(generation), sequence_(sequence) {}

    const std::string& storeIdentity() const { return storeIdentity_; }
    int64_t generation() const { return generation_; }
    int64_t sequence() const { return sequence_; }
    bool operator==(const CKServerChangeToken&) const = default;

    // The archive of a token, or of none. Reading gives none for an archived absent token and
    // for bytes that do not decode as a token.
    static Data archivedData(const std::optional<CKServerChangeToken>& token);
    static std::optional<CKServerChangeToken> unarchived(const Data& data);

private:
    std::string storeIdentity_;
    int64_t generation_;
    int64_t sequence_;
};
