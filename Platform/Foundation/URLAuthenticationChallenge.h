#pragma once
// A server's demand for credentials (a 401 or 407 answer) or a server-trust report, handed to
// the session's delegate. A plain value.

#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLCredential.h"
#include "Platform/Foundation/URLProtectionSpace.h"

#include <optional>

struct URLAuthenticationChallenge {
    URLProtectionSpace protectionSpace;
    // The URL's own user and password on a first attempt, then the credential that failed.
    std::optional<URLCredential> proposedCredential;
    // How many answers to this protection space already failed for this load.
    int previousFailureCount = 0;
    std::optional<HTTPURLResponse> failureResponse;
    std::optional<NSError> error;
};
