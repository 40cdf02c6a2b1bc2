/*
 * Fallback behaviour for delegates that override only some callbacks: notifications are dropped,
 * while questions are answered synchronously, before the call returns, so a load waiting on one
 * can go on.
 */
#include "Platform/Foundation/URLSessionDelegate.h"

void URLSessionDelegate::didBecomeInvalid(URLSession&, const std::optional<NSError>&) {}

void URLSessionDelegate::didReceiveChallenge(URLSession&, const URLAuthenticationChallenge&,
                                             URLSessionChallengeCompletion completion) {
    // Without a credential, a 401 stands as the load's answer, and a failed certificate check
    // still fails the load.
    completion(URLSessionAuthChallengeDisposition::performDefaultHandling, std::nullopt);
}

void URLSessionTaskDelegate::didReceiveChallenge(URLSession& session, URLSessionTask&,
                                                 const URLAuthenticationChallenge& challenge,
                                                 URLSessionChallengeCompletion completion) {
    // Three arguments select the session-level overload, visible here through the header's
    // using-declaration; being virtual, it reaches a subclass's override. The completion moves
    // along, so it must not be called here too.
    didReceiveChallenge(session, challenge, std::move(completion));
}

void URLSessionTaskDelegate::didSendBodyData(URLSession&, URLSessionTask&, int64_t, int64_t, int64_t) {}

void URLSessionTaskDelegate::didComplete(URLSession&, URLSessionTask&, const std::optional<NSError>&) {}

void URLSessionDataDelegate::didReceiveResponse(URLSession&, URLSessionDataTask&, const HTTPURLResponse&,
                                                URLSessionResponseCompletion completion) {
    completion(URLSessionResponseDisposition::allow);
}

void URLSessionDataDelegate::didReceiveData(URLSession&, URLSessionDataTask&, const Data&) {}

// Unless overridden, the downloaded file is lost, as it is removed on return.
void URLSessionDownloadDelegate::didFinishDownloading(URLSession&, URLSessionDownloadTask&, const URL&) {}

void URLSessionDownloadDelegate::didWriteData(URLSession&, URLSessionDownloadTask&, int64_t, int64_t,
                                              int64_t) {}
