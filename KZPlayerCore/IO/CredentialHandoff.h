#pragma once
// What FFmpeg opens for an address whose format options carry a login or token in "headers"
// (or whose address holds one): FFmpeg's readers send those headers on to whatever host a
// redirect or a nested file (a playlist's segments and keys, a manifest, a concat list) names,
// so FFmpeg never gets them. It opens the relay's address instead, with the headers that are
// no credential; the relay adds the login on the item's own server only. Options without a
// credential and local files come back as they are. Any thread.

#include "KZPlayerCore/Core/OptionValue.h"
#include "Platform/Foundation/URL.h"

#include <memory>
#include <string>

class MediaRelay;

struct FormatInput {
    URL url;
    OptionDictionary options;
    // Read through while the input is open: the holder keeps it until FFmpeg closed the input.
    std::shared_ptr<MediaRelay> relay;
    // Why a credentialed input cannot be opened (no relay); empty when it can.
    std::string error;
};

FormatInput credentialHandoff(const URL& url, OptionDictionary options);
