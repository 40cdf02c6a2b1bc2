// The image downloader's challenge responder: its answers, and downloads through the shared
// downloader's session from loopback HTTPS hosts it must not trust.
#include "Corvane_iOS/SharedUI/ImageHandler.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionTask.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/DriveFake.h"
#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// The starting values are ones no test expects: a disposition outside the expected set, a
// credential present and no calls. A responder that never answers therefore fails every check.
struct Answer {
    URLSessionAuthChallengeDisposition disposition =
        URLSessionAuthChallengeDisposition::rejectProtectionSpace;
    bool withCredential = true;
    int calls = 0;
};

URLSessionChallengeCompletion recorder(Answer& answer) {
    // Holds the Answer by reference, so it must outlive the completion. Calls are counted because
    // a second answer to the same challenge would otherwise go unseen.
    return [&answer](URLSessionAuthChallengeDisposition d, std::optional<URLCredential> c) {
        answer.disposition = d;
        answer.withCredential = c.has_value();
        ++answer.calls;
    };
}

URLAuthenticationChallenge challenge(const char* method, bool withTrust) {
    URLAuthenticationChallenge c;
    c.protectionSpace.host = "images.example";
    c.protectionSpace.protocol = "https";
    c.protectionSpace.authenticationMethod = method;
    // The trust object carries a failed verification, so the server trust case shows that even a
    // bad certificate is passed on to the default handling and not accepted by the responder.
    if (withTrust)
        c.protectionSpace.serverTrust =
            URLServerTrust{"images.example", {}, "unable to get local issuer", 20};
    return c;
}

TEST(ImageHandler, AnswersEachChallengeOnceAndNeverWithACredential) {
    auto& handler = *ImageHandler::shared();
    EXPECT_EQ(ImageHandler::shared(), ImageHandler::shared());
    ImageDownloader downloader;
    // For the client certificate the expected answer is useCredential with no credential, which
    // lets the connection go on without a certificate. The server must then decide whether to
    // accept that.
    struct Case {
        const char* what;
        URLAuthenticationChallenge challenge;
        URLSessionAuthChallengeDisposition expected;
    } sessionCases[] = {
        {"server trust", challenge(NSURLAuthenticationMethodServerTrust, true),
         URLSessionAuthChallengeDisposition::performDefaultHandling},
        {"client certificate", challenge(NSURLAuthenticationMethodClientCertificate, false),
         URLSessionAuthChallengeDisposition::useCredential},
    };
    for (auto& c : sessionCases) {
        Answer answer;
        handler.didReceiveChallenge(downloader, c.challenge, recorder(answer));
        EXPECT_EQ(answer.calls, 1) << c.what;
        EXPECT_EQ(answer.disposition, c.expected) << c.what;
        EXPECT_FALSE(answer.withCredential) << c.what;
    }
    // The task is never resumed, so nothing is downloaded. It is there only to reach the overload
    // for challenges that belong to one task.
    auto task = URLSession::make()->dataTask(*URL::string("https://images.example/a.png"));
    Answer taskAnswer;
    handler.didReceiveChallenge(downloader, *task, challenge(NSURLAuthenticationMethodHTTPBasic, false),
                                recorder(taskAnswer));
    EXPECT_EQ(taskAnswer.calls, 1);
    EXPECT_EQ(taskAnswer.disposition, URLSessionAuthChallengeDisposition::performDefaultHandling);
    EXPECT_FALSE(taskAnswer.withCredential);
}

TEST(ImageHandler, TheDownloaderHoldsItsResponderWeakly) {
    ImageDownloader downloader;
    {
        // The inner block holds the only lasting strong reference. Once it ends, the getter must
        // return null, neither keeping the responder alive nor pointing at a dead one.
        auto responder = std::make_shared<ImageHandler>();
        downloader.setAuthenticationChallengeResponder(responder);
        EXPECT_EQ(downloader.authenticationChallengeResponder(), responder);
    }
    EXPECT_EQ(downloader.authenticationChallengeResponder(), nullptr);
}

TEST(ImageHandler, AnImageHostWithASelfSignedCertificateDoesNotLoad) {
    SelfSignedServer server({{"GET", "/poster.png", 200, "png bytes"}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    ImageDownloader downloader;
    // The shared instance has an owner elsewhere, which the weak hold needs: a responder made in
    // this call would be gone as soon as the statement ended.
    downloader.setAuthenticationChallengeResponder(ImageHandler::shared());
    std::atomic<bool> done = false;
    std::optional<NSError> failure;
    std::mutex mutex;
    downloader.downloadImage(*URL::string(server.url("/poster.png")), [&](Result<Data> result) {
        // The callback may run on another thread. It writes the outcome first and sets done last,
        // so a true flag means the outcome is there to read.
        std::lock_guard lock(mutex);
        if (!result.ok()) failure = result.error();
        done = true;
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done.load(); }, 60));
    // The callback sets done while it still holds the mutex, so this lock also waits for it to
    // release the outcome.
    std::lock_guard lock(mutex);
    ASSERT_TRUE(failure) << "an untrusted host loaded";
    // The exact code matters: a refused connection or a missing file would also be a failure, but
    // would say nothing about trust.
    EXPECT_EQ(failure->code, NSURLErrorServerCertificateUntrusted);
}

// The responder leaves server trust to the default evaluation: a host whose certificate a
// trusted authority signed loads (verification stays on).
TEST(ImageHandler, AnImageHostSignedByATrustedAuthorityLoads) {
    DriveFake fake;
    ASSERT_TRUE(fake.ready()) << "could not make the test authority with the openssl command";
    fake.route("GET", "/poster.png", DriveFake::Response::text("png bytes"));
    // The test authority must be trusted before the download starts. The responder is the same as
    // in the self-signed case, so what makes this host load is that its certificate leads to a
    // trusted authority.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    ImageDownloader downloader;
    downloader.setAuthenticationChallengeResponder(ImageHandler::shared());
    std::atomic<bool> done = false;
    // Keeps the whole result, so that a failed download can print its error. It is empty until the
    // callback runs and is dereferenced only after the wait.
    std::optional<Result<Data>> outcome;
    std::mutex mutex;
    downloader.downloadImage(*URL::string(fake.url("/poster.png")), [&](Result<Data> result) {
        std::lock_guard lock(mutex);
        outcome = std::move(result);
        done = true;
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done.load(); }, 60));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(outcome->ok()) << outcome->error().localizedDescription();
    EXPECT_EQ(outcome->value().toString(), "png bytes");
}

} // namespace
