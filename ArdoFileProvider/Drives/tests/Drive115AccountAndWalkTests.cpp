// The 115 account, membership and play sources; rename and removal at the drive's pace with
// refusals surfaced; the video walk.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/tests/Drive115Fixture.h"

#include <thread>

using nlohmann::json;

TEST(Drive115UserRecord, DecodesEveryKeyAndWritesThemBackInOrder) {
    json data{{"user_id", 306551},
              {"user_name", "lee"},
              {"user_face_s", "s"},
              {"user_face_m", "m"},
              {"user_face_l", "l"},
              {"rt_space_info",
               {{"all_total", {{"size", 100}, {"size_format", "100B"}}},
                {"all_remain", {{"size", 60}, {"size_format", "60B"}}},
                {"all_use", {{"size", 40}, {"size_format", "40B"}}}}},
              {"vip_info", {{"level_name", "原石会员"}, {"expire", 1767196800}}}};
    auto info = Drive115UserInfo::fromJSON(data);
    ASSERT_TRUE(info) << info.error().localizedDescription();
    EXPECT_EQ(info->userID, 306551);
    EXPECT_EQ(info->spaceInfo.allUse.sizeFormat, "40B");
    EXPECT_EQ(info->vipInfo.levelName, "原石会员");
    EXPECT_EQ(info->jsonText(),
              R"({"user_id":306551,"user_name":"lee","user_face_s":"s","user_face_m":"m","user_face_l":"l",)"
              R"("rt_space_info":{"all_total":{"size":100,"size_format":"100B"},"all_remain":{"size":60,)"
              R"("size_format":"60B"},"all_use":{"size":40,"size_format":"40B"}},"vip_info":{"level_name":)"
              R"("原石会员","expire":1767196800}})");
    EXPECT_TRUE(Drive115UserInfo::fromJSON(json::parse(info->jsonText())));

    struct Broken {
        const char* label;
        std::function<void(json&)> change;
        const char* named;
    };
    std::vector<Broken> broken{
        {"no membership", [](json& d) { d.erase("vip_info"); }, "vip_info"},
        {"the id as text", [](json& d) { d["user_id"] = "306551"; }, "user_id"},
        {"a space figure as text", [](json& d) { d["rt_space_info"]["all_use"]["size"] = "40"; }, "size"},
        {"no expiry", [](json& d) { d["vip_info"].erase("expire"); }, "expire"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.label);
        auto copy = data;
        b.change(copy);
        auto decoded = Drive115UserInfo::fromJSON(copy);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().localizedDescription().find(b.named), std::string::npos);
    }
}

TEST_F(Drive115, TheAccountsIdRecordAndMembershipPage) {
    Calls<std::optional<std::string>> id;
    provider->getUserID(id.handler());
    EXPECT_EQ(std::get<0>(id.wait()), "306551");

    Calls<std::optional<Drive115UserInfo>, std::optional<NSError>> user;
    provider->getUserInfo(user.handler());
    auto [info, error] = user.wait();
    ASSERT_TRUE(info);
    EXPECT_FALSE(error);
    EXPECT_EQ(info->spaceInfo.allTotal.size, 2199023255552);
    EXPECT_EQ(info->vipInfo.expire, 1767196800);

    Calls<std::optional<std::string>, std::optional<NSError>> page;
    provider->getVIPQRCodeURL("device 1&x", "1", page.handler());
    auto [address, pageError] = page.wait();
    EXPECT_EQ(address, "https://vip.example/pay?product=1&device=device 1&x");
    EXPECT_FALSE(pageError);
    auto asked = fake->requests(Drive115FakeAPI::vipPath).back();
    EXPECT_TRUE(asked.query.starts_with("default_product_id=1&open_device=")) << asked.query;

    // A refused page gives neither address nor error; a record that does not decode says why.
    fake->script("GET", Drive115FakeAPI::vipPath,
                 {DriveFake::Response::json(R"({"code":1,"message":"no"})")});
    Calls<std::optional<std::string>, std::optional<NSError>> refused;
    provider->getVIPQRCodeURL("d", "1", refused.handler());
    auto [noAddress, noError] = refused.wait();
    EXPECT_FALSE(noAddress);
    EXPECT_FALSE(noError);

    auto lines = std::make_shared<google_test::Gathered>();
    setProviderLogHook(
        [lines](ProviderLogLevel, std::string_view text, bool) { lines->add(std::string(text)); });
    json withoutMembership = json::parse(R"({"user_id":"306551","user_name":"lee"})");
    api->setUserInfo(withoutMembership);
    Calls<std::optional<Drive115UserInfo>, std::optional<NSError>> broken;
    provider->getUserInfo(broken.handler());
    auto [none, decodeError] = broken.wait();
    setProviderLogHook({});
    EXPECT_FALSE(none);
    ASSERT_TRUE(decodeError);
    auto logged = lines->sorted();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0],
              "[Drive115FileProvider] getUserInfo decode error :" + decodeError->localizedDescription());
    Calls<std::optional<std::string>> textId;
    provider->getUserID(textId.handler());
    EXPECT_EQ(std::get<0>(textId.wait()), std::nullopt) << "an id given as text is no id";
}

TEST_F(Drive115, PlaySourcesKeepTheirPlacesInTheAnswer) {
    api->setPlaySources(
        "pc7",
        json::array(
            {json{{"title", "UD"}, {"url", "https://v.example/ud.m3u8"}, {"width", 3840}, {"height", 2160}},
             json{{"title", "HD"}},
             json{{"title", "SD"}, {"url", "https://v.example/sd.m3u8"}, {"width", "wide"}, {"height", 480}},
             json::object(), json("text")}));
    Calls<std::vector<CloudDriveMediaSource>> done;
    provider->getVideoPlaySources("pc7", done.handler());
    auto [sources] = done.wait();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].id, "1");
    EXPECT_EQ(sources[0].name, "UD");
    EXPECT_EQ(sources[0].width, 3840);
    EXPECT_EQ(sources[1].id, "3") << "ids follow the positions, gaps included";
    EXPECT_EQ(sources[1].width, std::nullopt);
    EXPECT_EQ(sources[1].height, 480);
    for (const auto& source : sources) {
        EXPECT_EQ(source.drive, CloudDriveMediaSourceDrive::drive115);
        EXPECT_EQ(source.status, CloudDriveStatus::finished);
        EXPECT_FALSE(source.isOriginal || source.isNeedThirdPartyVIP || source.needDrive115VIP);
    }
    Calls<std::vector<CloudDriveMediaSource>> refused;
    provider->getVideoPlaySources("pc-none", refused.handler());
    EXPECT_TRUE(std::get<0>(refused.wait()).empty());
}

TEST_F(Drive115, RemovalPathsNameTheItemsThenTheirFolder) {
    struct Case {
        const char* path;
        std::map<std::string, std::string> form;
    };
    std::vector<Case> cases{{"11,12@7", {{"file_ids", "11,12"}, {"parent_id", "7"}}},
                            {"11", {{"file_ids", "11"}, {"parent_id", "11"}}},
                            {"11@", {{"file_ids", "11"}, {"parent_id", "11"}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = provider->buildOperationRequest(FileOperationType::remove(c.path));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->httpMethod, "POST");
        EXPECT_EQ(request->url->path(), Drive115FakeAPI::deletePath);
        EXPECT_EQ(strictForm(request->httpBody->toString()), c.form);
    }
    EXPECT_FALSE(provider->buildOperationRequest(FileOperationType::copy("1", "2")));
}

TEST_F(Drive115, RenamesAndRemovalsArriveWholeAndRefusalsAreReported) {
    auto movie = api->addFile("a.mkv");
    auto other = api->addFile("b.mkv");
    const std::string name = "Tom & Jerry = 1+1 .mkv";
    EXPECT_FALSE(operate([&](auto done) { provider->moveItem(movie, name, false, done); }));
    EXPECT_EQ(api->record(movie)["file_name"], name) << "a name holding & = + and spaces arrives whole";

    api->refuseNextOperation(990002, "file name has illegal characters");
    auto refused = operate([&](auto done) { provider->moveItem(movie, "b?.mkv", false, done); });
    ASSERT_TRUE(refused) << "a refusal inside a 200 answer is no success";
    auto record = FileProviderHTTPError::from(*refused);
    ASSERT_TRUE(record);
    EXPECT_EQ(refused->domain, FileProvider115DriveError::domain);
    EXPECT_EQ(record->path, movie);
    EXPECT_EQ(record->serverDescription, "file name has illegal characters");
    EXPECT_EQ(api->record(movie)["file_name"], name);

    fake->script("POST", Drive115FakeAPI::deletePath,
                 {DriveFake::Response::json(R"({"message":"expired"})", 401)});
    auto byStatus = operate([&](auto done) { provider->removeItem(movie + "@0", done); });
    ASSERT_TRUE(byStatus);
    auto statusRecord = FileProviderHTTPError::from(*byStatus);
    ASSERT_TRUE(statusRecord);
    EXPECT_EQ(static_cast<int>(statusRecord->code), 401);
    EXPECT_EQ(statusRecord->serverDescription, "expired");

    EXPECT_FALSE(operate([&](auto done) { provider->removeItem(movie + "," + other + "@0", done); }));
    EXPECT_TRUE(api->record(movie).is_null());
    EXPECT_TRUE(api->record(other).is_null());
    auto forms = api->operationForms();
    ASSERT_EQ(forms.size(), 3u) << "the scripted 401 stands in for the route";
    EXPECT_EQ(forms.front().at("file_id"), movie);
}

TEST_F(Drive115, TheWalkReportsFindsUnderDisplayPathsAndStopsWhenAsked) {
    auto films = api->addFolder("Films");
    api->addFile("a.mkv", films);
    api->addFile("clip.ts", films);
    api->addFile("x.nfo", films);
    api->addFile("movie-poster.jpg", films);
    api->addFile("notes.txt", films);
    api->addFile(".hidden.mkv", films);
    auto extras = api->addFolder(".extras", films);
    api->addFile("b.mkv", extras);
    auto found = walk(films);
    EXPECT_FALSE(found.error);
    EXPECT_EQ(found.found, (std::vector<std::string>{"/Films/.extras/b.mkv", "/Films/a.mkv", "/Films/clip.ts",
                                                     "/Films/movie-poster.jpg", "/Films/x.nfo"}));
    EXPECT_EQ(fake->requests(Drive115FakeAPI::filesPath).size(), 2u);

    auto given = walk(films, "/Shown");
    EXPECT_NE(std::find(given.found.begin(), given.found.end(), "/Shown/a.mkv"), given.found.end());

    // Stopped before the start folder's attributes come: nothing is listed, the end still comes.
    fake->clearLog();
    fake->script("GET", Drive115FakeAPI::infoPath, {DriveFake::Response::stalled()});
    auto reported = std::make_shared<std::atomic<int>>(0);
    Calls<std::optional<NSError>> stopped;
    provider->searchVideos(
        films, std::nullopt, [reported](std::shared_ptr<FileObject>) { ++*reported; }, stopped.handler());
    ASSERT_TRUE(fake->waitForRequests(Drive115FakeAPI::infoPath, 1));
    provider->stopSearchingVideos();
    fake->releaseStalled();
    auto [error] = stopped.wait();
    EXPECT_FALSE(error);
    EXPECT_EQ(stopped.count(), 1u);
    EXPECT_EQ(*reported, 0);
    EXPECT_EQ(fake->requestCount(Drive115FakeAPI::filesPath), 0u);
}

TEST_F(Drive115, AFailedFolderIsReportedAndTheRestOfTheTreeIsWalked) {
    auto root = api->addFolder("Root");
    auto broken = api->addFolder("Broken", root);
    auto fine = api->addFolder("Fine", root);
    api->addFile("a.mkv", fine);
    api->answerFolder(broken, DriveFake::Response::html("<p>busy</p>"));
    auto found = walk(root);
    EXPECT_EQ(found.found, std::vector<std::string>{"/Root/Fine/a.mkv"});
    ASSERT_TRUE(found.error) << "an incomplete walk does not look complete";
    EXPECT_EQ(found.error->code, NSURLErrorBadServerResponse);
}

TEST_F(Drive115, OneWalkEndingDoesNotCutAnotherShort) {
    auto small = api->addFolder("Small");
    api->addFile("s.mkv", small);
    auto big = api->addFolder("Big");
    auto inner = api->addFolder("Inner", big);
    api->addFile("b.mkv", inner);
    auto bigFound = std::make_shared<google_test::Gathered>();
    Calls<std::optional<NSError>> bigDone;
    provider->searchVideos(
        big, std::nullopt, [bigFound](std::shared_ptr<FileObject> f) { bigFound->add(f->realPath()); },
        bigDone.handler());
    auto smallWalk = walk(small);
    EXPECT_EQ(smallWalk.found, std::vector<std::string>{"/Small/s.mkv"});
    EXPECT_FALSE(std::get<0>(bigDone.wait(120)));
    EXPECT_EQ(bigFound->sorted(), std::vector<std::string>{"/Big/Inner/b.mkv"});
}

TEST_F(Drive115, BrowsingLinksRenamesAndWalksAtOnceStayWithinTheBudget) {
    auto films = api->addFolder("Films");
    api->addFiles(films, "clip", 120);
    auto tree = api->addFolder("Tree");
    for (int i = 0; i < 3; ++i)
        api->addFile("v" + std::to_string(i) + ".mkv", api->addFolder("F" + std::to_string(i), tree));
    auto movie = api->addFile("m.mkv", "0", "m");
    auto second = makeProvider();

    Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> listed, listedToo;
    provider->contentsOfDirectory(films, listed.handler());
    second->contentsOfDirectory(films, listedToo.handler());
    Calls<std::optional<NSError>> walked, renamed, renamedToo;
    provider->searchVideos(tree, std::nullopt, {}, walked.handler());
    second->moveItem(movie, "n.mkv", false, renamed.handler());
    provider->moveItem(movie, "o.mkv", false, renamedToo.handler());
    Calls<std::optional<URL>, std::shared_ptr<Drive115FileObject>, std::optional<Date>,
          std::optional<NSError>>
        linked;
    second->getDownloadURL(Drive115FakeAPI::pickCode(movie), linked.handler());

    EXPECT_EQ(std::get<0>(listed.wait(120)).size(), 120u);
    EXPECT_EQ(std::get<0>(listedToo.wait(120)).size(), 120u);
    EXPECT_FALSE(std::get<0>(walked.wait(120)));
    EXPECT_FALSE(std::get<0>(renamed.wait(120)));
    EXPECT_FALSE(std::get<0>(renamedToo.wait(120)));
    EXPECT_TRUE(std::get<0>(linked.wait(120)));
    EXPECT_EQ(api->budget().count("listFile"), 8u);
    // TearDown checks that no family went over one call a second.
}
