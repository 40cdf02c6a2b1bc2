#pragma once
// The reachability rule remote providers share: a server is reachable when
// a HEAD request to it answers with HTTP status 200, 401 or 403 (it is
// there, even if it wants a login). Any other status, an answer that is not
// HTTP, or no answer counts as unreachable. The media-server clients probe
// this way rather than through a provider base that has no probe of its own.

#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "Platform/Foundation/URLRequest.h"

#include <memory>
#include <optional>

class URLSession;

bool isReachableStatus(std::optional<int> httpStatus);

// Sends `request` as HEAD through `session`; the completion runs once on the
// session's delegate queue with the verdict and the transport error, if any.
void probeReachabilityByHEAD(const std::shared_ptr<URLSession>& session, URLRequest request,
                             ReachabilityCompletion completionHandler);
