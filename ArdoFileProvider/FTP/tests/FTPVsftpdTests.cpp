/*
 * Holds an FTP dialogue with a real vsftpd server command by command, below the level of the
 * provider's file operations. A test gets a control connection from `connect`, signs in with
 * `login`, and for each transfer opens a new data connection with `openData`, which `transfer`
 * reads out while the command's reply is pending. The callbacks of the provider and of its stream
 * tasks are turned into blocking calls through promises. The fixture's provider supplies the
 * session and the trust policy, so the policy must be set before connecting. The last tests check
 * when the server's certificate is accepted.
 */
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FTPReplyReader.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/SSLContext.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <regex>

namespace {

// Normally one of the two is set; both are empty after a wait that ran out.
struct Reply {
    std::optional<std::string> text;
    std::optional<NSError> error;
};

std::future<Reply> send(FTPFileProvider& provider, const std::shared_ptr<FileProviderStreamTask>& task,
                        const std::string& command) {
    // Shared with the callback, because this function returns before the reply arrives. A promise
    // takes one value, so a second completion would throw.
    auto promise = std::make_shared<std::promise<Reply>>();
    provider.sendCommand(command, task, 4, nullptr,
                         [promise](std::optional<std::string> text, std::optional<NSError> error) {
                             promise->set_value({std::move(text), std::move(error)});
                         });
    return promise->get_future();
}

// Takes the future over, since its value can be fetched once. After 30 s it records a failure and
// returns an empty reply, so the test goes on instead of hanging.
Reply await(std::future<Reply> future) {
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no reply";
        return {};
    }
    return future.get();
}

std::string reply(FTPFileProvider& provider, const std::shared_ptr<FileProviderStreamTask>& task,
                  const std::string& command) {
    // An error is folded into the text as "error <code> ...". Callers compare the leading digits,
    // so it fails their check and shows up in the message.
    auto answer = await(send(provider, task, command));
    if (answer.error)
        return "error " + std::to_string(answer.error->code) + " " + answer.error->localizedDescription();
    return answer.text.value_or("");
}

// Everything the connection delivers until the peer ends it; an error ends it too.
struct Received {
    Data data;
    std::optional<NSError> error;
};
// Ends at the peer's end of stream, at an error, or at a read without data. What arrived before an
// error is kept, so a test can look at both.
Received readToEnd(FileProviderStreamTask& task) {
    Received received;
    for (;;) {
        // A new promise for each read, as a promise can be fulfilled once.
        std::promise<std::tuple<std::optional<Data>, bool, std::optional<NSError>>> promise;
        task.readData(1, 65536, 20, [&](std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
            promise.set_value({std::move(data), atEOF, std::move(error)});
        });
        auto future = promise.get_future();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "a data read never completed";
            return received;
        }
        auto [data, atEOF, error] = future.get();
        // Added before the error and the end are looked at, because the last bytes may come
        // together with either.
        if (data) received.data.append(*data);
        if (error) {
            received.error = error;
            return received;
        }
        if (atEOF || !data) return received;
    }
}

class VsftpdTest : public ::testing::Test {
protected:
    void SetUp() override {
        Peers::requireVsftpd();
        SSLContext::forgetSessions();
        provider = FTPFileProvider::make(
            *URL::string("ftpes://127.0.0.1:" + std::to_string(Peers::vsftpdPort()) + "/"));
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 20;
        configuration.timeoutIntervalForResource = 20;
        provider->setSession(URLSession::make(configuration));
        // A file of this process in the server's root, of bytes that show any slip.
        std::mt19937 random(1234);
        // 307217 bytes, not a multiple of 1 KiB. The generator's seed is fixed, so the content is
        // the same in every run.
        std::string bytes(300 * 1024 + 17, '\0');
        for (auto& c : bytes)
            c = static_cast<char>(random());
        content = Data(bytes);
        static int files = 0;
        fileName = "t-" + std::to_string(getpid()) + "-" + std::to_string(++files) + ".bin";
        std::ofstream(Peers::vsftpdRoot() + "/" + fileName, std::ios::binary) << bytes;
        // Readable for others, since the server serves anonymous users under an account of its
        // own.
        std::filesystem::permissions(
            Peers::vsftpdRoot() + "/" + fileName,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    }
    void TearDown() override {
        std::error_code ignored;
        // The name is empty when SetUp ended before choosing one; the path would then be the
        // server's root itself.
        if (!fileName.empty()) std::filesystem::remove(Peers::vsftpdRoot() + "/" + fileName, ignored);
    }

    std::shared_ptr<FileProviderStreamTask> connect() {
        auto control = provider->session()->fpstreamTask("127.0.0.1", Peers::vsftpdPort());
        // The policy is taken over at this moment; a test that wants another one sets it on the
        // provider first.
        control->setServerTrustPolicy(provider->serverTrustPolicy());
        control->resume();
        // The greeting comes unasked.
        FTPReplyReader greeting(1);
        // The greeting may arrive in pieces, so reads go on until the reader needs no more, with
        // ten as the limit. If the connection gives no data, the loop ends and the check below
        // reports it.
        for (int reads = 0; reads < 10; ++reads) {
            std::promise<std::optional<Data>> promise;
            control->readData(1, 4096, 20, [&](std::optional<Data> data, bool, std::optional<NSError>) {
                promise.set_value(std::move(data));
            });
            auto data = promise.get_future().get();
            if (!data) break;
            if (greeting.feed(*data) != FTPReplyReader::Status::needMore) break;
        }
        // The space matters: a reply's last line has it after the code, while "220-" opens a reply
        // of several lines.
        EXPECT_EQ(greeting.text().substr(0, 4), "220 ");
        return control;
    }

    // The assertions return from this function, not from the test that called it.
    void login(const std::shared_ptr<FileProviderStreamTask>& control, bool secure) {
        if (secure) {
            ASSERT_EQ(reply(*provider, control, "AUTH TLS").substr(0, 3), "234");
            // The server answers AUTH in the clear and expects the handshake next, so TLS starts
            // after the 234 and before another command. PBSZ has to come ahead of PROT P, which
            // then asks for encrypted data connections.
            control->startSecureConnection();
            ASSERT_EQ(reply(*provider, control, "PBSZ 0").substr(0, 3), "200");
            ASSERT_EQ(reply(*provider, control, "PROT P").substr(0, 3), "200");
        }
        ASSERT_EQ(reply(*provider, control, "USER anonymous").substr(0, 3), "331");
        ASSERT_EQ(
            reply(*provider, control, std::string("PASS ") + provider->anonymousPassword()).substr(0, 3),
            "230");
    }

    // The data port from an EPSV or PASV reply.
    static int dataPort(const std::string& text) {
        std::smatch match;
        // EPSV answers like "(|||40001|)", with the port in full.
        if (std::regex_search(text, match, std::regex(R"(\(\|\|\|(\d+)\|\))"))) return std::stoi(match[1]);
        // PASV gives address and port as six bytes, the port's high byte first:
        // "(127,0,0,1,156,65)" means 156 * 256 + 65 = 40001. Without a match the result is 0,
        // which `openData` reports.
        if (std::regex_search(text, match, std::regex(R"(\(\d+,\d+,\d+,\d+,(\d+),(\d+)\))")))
            return std::stoi(match[1]) * 256 + std::stoi(match[2]);
        return 0;
    }

    std::shared_ptr<FileProviderStreamTask> openData(const std::shared_ptr<FileProviderStreamTask>& control,
                                                     const std::string& command, bool secure,
                                                     bool reuseSession = true) {
        std::string answer = reply(*provider, control, command);
        int port = dataPort(answer);
        EXPECT_GT(port, 0) << answer;
        auto data = provider->session()->fpstreamTask("127.0.0.1", port);
        if (secure) {
            data->setServerTrustPolicy(control->serverTrustPolicy());
            // Giving the data connection the control connection's peer ID lets TLS find that
            // session and resume it. It must be set before the handshake starts.
            if (reuseSession) data->setPeerID(sslPeerID(*control->inputStream()));
            data->startSecureConnection();
        }
        data->resume();
        return data;
    }

    // A transfer command on the control connection while the data connection is read out.
    std::pair<Reply, Received> transfer(const std::shared_ptr<FileProviderStreamTask>& control,
                                        const std::shared_ptr<FileProviderStreamTask>& data,
                                        const std::string& command) {
        // Sent without waiting: the server's final reply follows the end of the data, so waiting
        // for it first could block both sides once the buffers are full.
        auto final = send(*provider, control, command);
        auto received = readToEnd(*data);
        return {await(std::move(final)), received};
    }

    std::shared_ptr<FTPFileProvider> provider;
    Data content;
    std::string fileName;
};

TEST_F(VsftpdTest, PlainLoginListingAndDownload) {
    auto control = connect();
    login(control, false);
    EXPECT_EQ(reply(*provider, control, "PWD"), "257 \"/\" is the current directory");
    // Binary type, so that the server does not convert line endings in the download.
    EXPECT_EQ(reply(*provider, control, "TYPE I").substr(0, 3), "200");

    auto listing = openData(control, "EPSV", false);
    auto [listed, names] = transfer(control, listing, "LIST /");
    ASSERT_FALSE(listed.error) << listed.error->localizedDescription();
    EXPECT_EQ(listed.text->substr(0, 3), "226");
    EXPECT_NE(names.data.toString().find(fileName), std::string::npos) << names.data.toString();

    // A data connection carries one transfer, so the download needs a new one; this time the port
    // comes by PASV, after EPSV for the listing.
    auto download = openData(control, "PASV", false);
    auto [retrieved, bytes] = transfer(control, download, "RETR /" + fileName);
    ASSERT_FALSE(retrieved.error) << retrieved.error->localizedDescription();
    EXPECT_EQ(retrieved.text->substr(0, 3), "226");
    EXPECT_FALSE(bytes.error);
    EXPECT_TRUE(bytes.data == content)
        << "received " << bytes.data.size() << " of " << content.size() << " bytes";
}

TEST_F(VsftpdTest, ExplicitTLSDataConnectionsResumeTheControlSession) {
    // The certificate is not the subject here; without evaluation the handshake does not depend on
    // the trust settings.
    provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    auto control = connect();
    login(control, true);
    auto controlContext = std::dynamic_pointer_cast<SSLContext>(control->inputStream()->securityLayer());
    ASSERT_TRUE(controlContext);
    EXPECT_EQ(controlContext->sessionState(), SSLSessionState::connected);

    auto listing = openData(control, "EPSV", true);
    auto [listed, names] = transfer(control, listing, "LIST");
    ASSERT_FALSE(listed.error) << listed.error->localizedDescription();
    EXPECT_EQ(listed.text->substr(0, 3), "226") << *listed.text;
    EXPECT_NE(names.data.toString().find(fileName), std::string::npos);

    // A restart offset, binary type and the retrieval in one batch, as downloads send them.
    auto download = openData(control, "PASV", true);
    // Three commands in one send give three replies in one text. The offset of 17 skips as many
    // bytes, so 307200 of the 307217 are expected.
    auto [retrieved, bytes] = transfer(control, download, "TYPE I\r\nREST 17\r\nRETR " + fileName);
    ASSERT_FALSE(retrieved.error) << retrieved.error->localizedDescription();
    EXPECT_EQ(*retrieved.text, "200 Switching to Binary mode.\r\n350 Restart position accepted (17).\r\n"
                               "226 Transfer complete.");
    EXPECT_FALSE(bytes.error) << bytes.error->localizedDescription();
    EXPECT_TRUE(bytes.data == content.suffix(content.size() - 17))
        << "received " << bytes.data.size() << " of " << content.size() - 17 << " bytes";
    auto dataContext = std::dynamic_pointer_cast<SSLContext>(download->inputStream()->securityLayer());
    ASSERT_TRUE(dataContext);
    EXPECT_TRUE(dataContext->sessionWasReused());
    // One more command shows that the control connection is still in step, with no reply left over
    // from the batch.
    EXPECT_EQ(reply(*provider, control, "NOOP").substr(0, 3), "200");
}

TEST_F(VsftpdTest, ADataConnectionWithoutTheControlSessionIsRefused) {
    provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    auto control = connect();
    login(control, true);
    // Without the peer ID the data connection makes a session of its own.
    auto listing = openData(control, "EPSV", true, /*reuseSession=*/false);
    auto [listed, names] = transfer(control, listing, "LIST");
    // The refusal is an ordinary reply on the control connection, 522, and not a transport error,
    // so `error` stays empty.
    ASSERT_FALSE(listed.error);
    EXPECT_EQ(listed.text->substr(0, 3), "522") << *listed.text;
    EXPECT_TRUE(names.data.empty());
}

// Either way is enough for acceptance: a trusted authority or no evaluation at all. The row with
// neither must be refused.
struct TrustCase {
    const char* name;
    bool trustCertificate; // through the system's trust settings ($SSL_CERT_FILE)
    bool disableEvaluation;
    bool accepted;
};

class VsftpdTrust : public VsftpdTest, public ::testing::WithParamInterface<TrustCase> {
protected:
    void TearDown() override {
        // The setting belongs to the whole process and would otherwise reach the tests that
        // follow.
        unsetenv("SSL_CERT_FILE");
        VsftpdTest::TearDown();
    }
};

TEST_P(VsftpdTrust, TheServerCertificateIsRefusedUnlessTrustedOrUnchecked) {
    const auto& c = GetParam();
    if (c.trustCertificate) setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
    if (c.disableEvaluation) provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    auto control = connect();
    ASSERT_EQ(reply(*provider, control, "AUTH TLS").substr(0, 3), "234");
    control->startSecureConnection();
    // `startSecureConnection` returns no result, so the handshake's outcome is read from the first
    // command after it. `send` is used instead of `reply` because the domain and code of the error
    // are needed.
    auto answer = await(send(*provider, control, "PBSZ 0"));
    if (c.accepted) {
        ASSERT_FALSE(answer.error) << answer.error->localizedDescription();
        EXPECT_EQ(answer.text->substr(0, 3), "200");
    } else {
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, NSOSStatusErrorDomain);
        EXPECT_EQ(answer.error->code, errSSLXCertChainInvalid);
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, VsftpdTrust,
                         ::testing::Values(TrustCase{"Untrusted", false, false, false},
                                           TrustCase{"Trusted", true, false, true},
                                           TrustCase{"Unchecked", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
