// The user pictures of the server list: asked of each Emby-type server once when the screen
// loads, one server at a time, Plex never; only changed pictures are stored, by id, so a name
// saved meanwhile stays.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "tests/support/MediaServerFake.h"
#include "tests/support/PlexFakes.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// A loopback port nobody listens on.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class ServerPictures : public MediaServerScreenTest {
protected:
    void SetUp() override {
        MediaServerScreenTest::SetUp();
        ASSERT_TRUE(fake.ready());
        ASSERT_TRUE(slow.ready());
        fake.addUser({"ann", "pw", "u1", "tok-1", {{"PrimaryImageTag", "t1"}}});
        fake.addUser({"bob", "pw", "u2", "tok-2", {}});
        fake.addUser({"cat", "pw", "u3", "tok-3", {{"PrimaryImageTag", "t3"}}});
        slow.addUser({"eve", "pw", "u5", "tok-5", {{"PrimaryImageTag", "t5"}}});
        UserDefaults::standard()->set(plexAccount.origin(), PlexAccountSettings::accountServiceOriginKey);
    }
    void TearDown() override {
        slow.releaseStalled();
        MediaServerScreenTest::TearDown();
        UserDefaults::standard()->removeObject(PlexAccountSettings::accountServiceOriginKey);
        fake.reportProtocolFailures();
        slow.reportProtocolFailures();
    }
    std::string picture(const MediaServerFake& server, const std::string& user, const std::string& tag) const {
        return server.baseURL() + "/Users/" + user + "/Images/Primary?height=100&tag=" + tag + "&quality=100";
    }
    static MediaServer withPicture(MediaServer server, std::optional<std::string> picture) {
        server.primaryImage = std::move(picture);
        EXPECT_TRUE(LocalDBManager::shared().updateMediaServer(server, false));
        return *LocalDBManager::shared().fetchMediaServer(server.id).value();
    }
    static MediaServer now(const MediaServer& server) { return *LocalDBManager::shared().fetchMediaServer(server.id).value(); }

    MediaServerFake fake;
    MediaServerFake slow;
    PlexAccountFake plexAccount;
};

TEST_F(ServerPictures, ChangedPicturesAreStoredAndTheRestKept) {
    auto gained = addServer(MediaServerType::Emby, "Gained", "127.0.0.1", fake.port(), "ann", "pw", "tok-1", "u1");
    auto lost = withPicture(addServer(MediaServerType::Jellyfin, "Lost", "127.0.0.1", fake.port(), "bob", "pw", "tok-2", "u2"),
                            "http://old/picture");
    auto same = addServer(MediaServerType::Emby, "Same", "127.0.0.1", fake.port(), "cat", "pw", "tok-3", "u3");
    same = withPicture(same, picture(fake, "u3", "t3"));
    auto refused = withPicture(addServer(MediaServerType::Emby, "Refused", "127.0.0.1", fake.port(), "dan", "no", "bad", "u4"),
                               "http://old/refused");
    auto down = withPicture(addServer(MediaServerType::FNOS, "Down", "127.0.0.1", closedPort()), "http://old/down");
    auto plex = addPlex("Plex", "srv");
    show();
    ASSERT_TRUE(waitFor([&] { return now(gained).primaryImage && !now(lost).primaryImage; }));
    EXPECT_EQ(now(gained).primaryImage, picture(fake, "u1", "t1"));
    EXPECT_TRUE(waitFor([&] { return cell(0, 0) && !cell(0, 0)->serverIconImgView.lock()->isHidden(); }))
        << "the list reloads with the picture";
    // Unchanged, refused and unreachable servers keep what they had and are not written.
    for (const auto& kept : {same, refused, down, plex}) {
        auto stored = now(kept);
        EXPECT_EQ(stored.primaryImage, kept.primaryImage) << kept.name;
        EXPECT_EQ(stored.updateDate, kept.updateDate) << kept.name;
    }
    EXPECT_TRUE(plexAccount.requests().empty()) << "Plex servers are not asked";
    EXPECT_EQ(fake.requests("Users/{userId}").size(), 4u);
}

TEST_F(ServerPictures, ServersAreAskedOneAtATimeAndOnlyThePictureIsSaved) {
    auto first = addServer(MediaServerType::Emby, "First", "127.0.0.1", slow.port(), "eve", "pw", "tok-5", "u5");
    auto second = addServer(MediaServerType::Emby, "Second", "127.0.0.1", fake.port(), "ann", "pw", "tok-1", "u1");
    slow.inject("Users/{userId}", MediaServerFake::Answer::stalled());
    show();
    ASSERT_TRUE(waitFor([&] { return slow.requests("Users/{userId}").size() == 1; }));
    // The second server waits for the first's answer.
    EXPECT_TRUE(fake.requests("Users/{userId}").empty());
    // Meanwhile the user renames the second server and moves it up: the copies the screen
    // took when it loaded are out of date now.
    auto renamed = now(second);
    renamed.name = "Second renamed";
    ASSERT_TRUE(LocalDBManager::shared().updateMediaServer(renamed, true));
    MediaServerListVC::saveOrder({second.id, first.id});
    // The first server's answer never comes (its request ends in an error): the second is
    // asked next.
    slow.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return now(second).primaryImage.has_value(); }));
    EXPECT_EQ(now(second).primaryImage, picture(fake, "u1", "t1"));
    EXPECT_FALSE(now(first).primaryImage);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Second renamed@0", "First@1"}));
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"Second renamed", "First"}; }));
}

} // namespace
