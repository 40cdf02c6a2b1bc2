#pragma once
// What FFmpeg opens for a remote address whose format options carry a login or token in
// "headers": the final address of its redirects as CredentialedAddress resolves it, the
// credential lines only while that is the address's own origin, and then "max_redirects" 0, so
// that FFmpeg's http reader never carries them to another host. Options without a credential
// and local files come back as they are. Blocks while it resolves: the item's open thread.

#include "KZPlayerCore/Core/OptionValue.h"
#include "Platform/Foundation/URL.h"

struct AVDictionary;

struct FormatInput {
    URL url;
    OptionDictionary options;
};

FormatInput credentialHandoff(const URL& url, OptionDictionary options);

// For every input FFmpeg opens on the item's behalf (the media itself, a playlist's segments
// and keys, which it hands the item's headers wherever they are): the credential lines only
// on `origin`, and then no redirect; elsewhere they are left out.
void nestedOpenHandoff(const URL& origin, const char* url, AVDictionary** options);
