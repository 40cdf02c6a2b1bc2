#pragma once
// Answers the authentication challenges of image downloads. A server's certificate is left to
// the URL session's own check (its OpenSSL chain and host verification), so an untrusted
// image host does not load; any other session-level challenge goes on without a credential.
// Keeps no state; answers at once, on the downloader's delegate queue.

#include "Corvane_iOS/App/Foundation/ImageDownloader.h"

#include <memory>

class ImageHandler final : public ImageDownloaderChallengeResponder {
public:
    // Made on first use and kept for the process (the downloader holds it only weakly).
    static const std::shared_ptr<ImageHandler>& shared();

    void didReceiveChallenge(ImageDownloader& downloader, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override;
    void didReceiveChallenge(ImageDownloader& downloader, URLSessionTask& task,
                             const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override;
};
