#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

TEST(SelfSignedServer, AnswersItsRoutesOverTLSWithACertificateNoCATrusts) {
    SelfSignedServer server({{"GET", "/secure", 200, "secret"}, {"DELETE", "/secret", 204, ""}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    EXPECT_EQ(server.url("/a"), "https://127.0.0.1:" + std::to_string(server.port()) + "/a");

    httplib::SSLClient verifying("127.0.0.1", server.port());
    verifying.enable_server_certificate_verification(true);
    auto refused = verifying.Get("/secure");
    EXPECT_FALSE(refused);
    // Checking the error kind matters, because a server that was not listening would also give an
    // empty result.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    httplib::SSLClient trusting("127.0.0.1", server.port());
    trusting.enable_server_certificate_verification(false);
    auto got = trusting.Get("/secure");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "secret");
    auto deleted = trusting.Delete("/secret");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 204);
    auto missing = trusting.Get("/secret");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << "a route answers only its own method";
}

TEST(SelfSignedServer, AnUnknownMethodLeavesItNotReady) {
    // The constructor does not throw for the unsupported method; ready() is where the caller
    // learns of it.
    SelfSignedServer server({{"BREW", "/pot", 418, ""}});
    EXPECT_FALSE(server.ready());
}

} // namespace
