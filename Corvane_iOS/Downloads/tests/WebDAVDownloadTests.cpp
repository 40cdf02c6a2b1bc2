// WebDAV files downloaded from loopback nginx from a freshly resolved link, with the account's
// Basic login where the location asks for one.
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "tests/support/Peers.h"

namespace downloadtests {
namespace {

class WebDAVDownload : public DownloadTest {
protected:
    FileSourceProvider account(const std::string& base, bool login) {
        auto url = *URL::string(base);
        FileSourceProvider made(UUID(), "DAV " + sessionName, FileSourceProviderType::WebDAV);
        made.server = url.host().value_or("127.0.0.1");
        made.httpScheme = SchemaType::http;
        made.httpPort = url.port().value_or(80);
        made.path = url.path();
        if (login) {
            made.username = aesEncrypted(Peers::davUser());
            made.password = aesEncrypted(Peers::davPassword());
        }
        auto& store = LocalDBManager::shared();
        bool saved = false;
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(made);
            saved = store.coreDataStack().saveContext();
        });
        EXPECT_TRUE(saved);
        return made;
    }
};

TEST_F(WebDAVDownload, AFileDownloadsByteExactWithAndWithoutTheBasicLogin) {
    Peers::requireNginx();
    struct Case {
        std::string name;
        std::string base;
        bool login;
    };
    for (const auto& c : {Case{"open location", Peers::nginxURL(), false}, Case{"Basic location", Peers::nginxAuthURL(), true}}) {
        SCOPED_TRACE(c.name);
        const auto bytes = randomBytes(2 << 20);
        auto published = Peers::publish(writeTemp("dav-" + sessionName + (c.login ? "-b" : "-o") + ".mkv", bytes));
        const std::string remote = published.substr(Peers::nginxURL().size());
        auto provider = account(c.base, c.login);
        auto folder = LocalDBManager::shared().addFileSource("DAV " + c.name, "/", provider, std::nullopt);
        ASSERT_TRUE(folder.ok());
        auto name = remote.substr(remote.rfind('/') + 1);
        auto task = CXDownloadTask::make(name, remote, std::nullopt, std::nullopt, CXBackgroundTaskDriverType::WebDAV,
                                         std::nullopt, provider.id, folder->id, 0, std::nullopt);
        manager->addTask(task);
        ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished)) << int(task->status());
        EXPECT_EQ(readAll(downloaded(name)), bytes);
        auto info = task->taskInfo();
        if (c.login) {
            EXPECT_TRUE(info.basicAccessToken.has_value()) << "the login rides in the header";
        }
        EXPECT_NE(info.downloadUrl.find(name), std::string::npos);
        for (const auto& stored : loadDownloadTaskInfos())
            EXPECT_EQ(stored.downloadUrl.find(Peers::davPassword()), std::string::npos);
    }
}

TEST_F(WebDAVDownload, AnAccountWithoutALoginSendsNoAuthorization) {
    Peers::requireNginx();
    // The second server lists and serves the same tree without a login and logs the
    // Authorization every request carried.
    const auto bytes = randomBytes(1 << 20);
    auto published = Peers::publish(writeTemp("dav-nologin-" + sessionName + ".mkv", bytes));
    const std::string remote = published.substr(Peers::nginxURL().size());
    // Only what this run logged: earlier runs wrote to the same log.
    const auto logStart = std::filesystem::exists(Peers::nginxSecondLog())
                              ? std::filesystem::file_size(Peers::nginxSecondLog())
                              : 0;
    auto provider = account(Peers::nginxSecondURL(), false);
    auto folder = LocalDBManager::shared().addFileSource("DAV no login", "/", provider, std::nullopt);
    ASSERT_TRUE(folder.ok());
    auto name = remote.substr(remote.rfind('/') + 1);
    auto task = CXDownloadTask::make(name, remote, std::nullopt, std::nullopt, CXBackgroundTaskDriverType::WebDAV,
                                     std::nullopt, provider.id, folder->id, 0, std::nullopt);
    manager->addTask(task);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished)) << int(task->status());
    EXPECT_EQ(readAll(downloaded(name)), bytes);
    EXPECT_FALSE(task->taskInfo().basicAccessToken);

    auto linesForFile = [&] {
        std::vector<std::string> found;
        std::ifstream log(Peers::nginxSecondLog());
        log.seekg(std::streamoff(logStart));
        for (std::string line; std::getline(log, line);)
            if (line.find(name) != std::string::npos) found.push_back(line);
        return found;
    };
    // nginx writes a line once its answer is out, which may be after the client saw it end.
    EXPECT_TRUE(waitFor([&] { return linesForFile().size() >= 3; }, 30))
        << "the listing, the link's probe and the transfer reached the second server";
    for (const auto& line : linesForFile())
        EXPECT_NE(line.find("auth=\"-\""), std::string::npos) << line;  // nginx logs "-" for none
}

TEST_F(WebDAVDownload, AMissingFileOrAnUnknownAccountEndsInABuildFailure) {
    Peers::requireNginx();
    auto provider = account(Peers::nginxURL(), false);
    auto folder = LocalDBManager::shared().addFileSource("DAV missing", "/", provider, std::nullopt);
    ASSERT_TRUE(folder.ok());
    auto task = CXDownloadTask::make("gone.mkv", "/no-such-" + sessionName + ".mkv", std::nullopt, std::nullopt,
                                     CXBackgroundTaskDriverType::WebDAV, std::nullopt, provider.id, folder->id, 0,
                                     std::nullopt);
    manager->addTask(task);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
    EXPECT_EQ(task->taskFailedError(), TaskFailedError::taskBuildFailed);
}

} // namespace
} // namespace downloadtests
