/*
 * Turns a single HEAD request into a yes-or-no verdict: the probe starts a data task and its
 * callback passes the status through the shared rule.
 */
#include "ArdoFileProvider/Core/HEADReachability.h"

#include "Platform/Foundation/URLSession.h"

bool isReachableStatus(std::optional<int> httpStatus) {
    return httpStatus && (*httpStatus == 200 || *httpStatus == 401 || *httpStatus == 403);
}

void probeReachabilityByHEAD(const std::shared_ptr<URLSession>& session, URLRequest request,
                             ReachabilityCompletion completionHandler) {
    request.httpMethod = "HEAD";
    auto task = session->dataTask(request, [completionHandler](std::optional<Data>,
                                                               std::optional<HTTPURLResponse> response,
                                                               std::optional<NSError> error) {
        // Stays empty when there was no HTTP response, which the rule counts as unreachable. The
        // transport error travels on beside the verdict.
        std::optional<int> status;
        if (response) status = response->statusCode;
        completionHandler(isReachableStatus(status), std::move(error));
    });
    // A URLSession task is created suspended, so without this call the completion would never run.
    task->resume();
}
