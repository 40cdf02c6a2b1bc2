/*
 * Answers both kinds of challenge on the spot and supplies no credential of its own: on each path
 * completion is called once, before the method returns.
 */
#include "Corvane_iOS/SharedUI/ImageHandler.h"

const std::shared_ptr<ImageHandler>& ImageHandler::shared() {
    // The shared_ptr itself is on the heap and not deleted, so weak references to the handler
    // still lock while the process exits.
    static const auto* handler = new std::shared_ptr<ImageHandler>(std::make_shared<ImageHandler>());
    return *handler;
}

void ImageHandler::didReceiveChallenge(ImageDownloader&, const URLAuthenticationChallenge& challenge,
                                       URLSessionChallengeCompletion completion) {
    if (challenge.protectionSpace.serverTrust)
        completion(URLSessionAuthChallengeDisposition::performDefaultHandling, std::nullopt);
    else
        completion(URLSessionAuthChallengeDisposition::useCredential, std::nullopt);
}

void ImageHandler::didReceiveChallenge(ImageDownloader&, URLSessionTask&, const URLAuthenticationChallenge&,
                                       URLSessionChallengeCompletion completion) {
    completion(URLSessionAuthChallengeDisposition::performDefaultHandling, std::nullopt);
}
