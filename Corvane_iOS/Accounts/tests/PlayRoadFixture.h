#pragma once
// Files and providers of every kind for the roads from a file to the player: the drives on the
// loopback fake, the smbd share and nginx's WebDAV tree, the local Documents folder.

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "ArdoFileProvider/Drives/DriveFileObjects.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoMPV/ArdoDefaults.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/Accounts/tests/AccountsFixture.h"
#include "tests/support/DriveFakeAliyun.h"
#include "tests/support/DriveFakeBaidu.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

class PlayRoadTest : public AccountsTest {
public:
    void SetUp() override {
        registerAppInterfaceFiles();
        AccountsTest::SetUp();
        // A fresh limiter per test: no test waits for another's permits.
        Drive115QPSFactory::resetShared();
        Drive123QPSFactory::resetShared();
        ArdoDefaults::setDefaultsObject(std::nullopt, SharedUtils::kSubtitleAutoloadTypeKey);
    }
    void TearDown() override {
        fake().releaseStalled();
        ArdoDefaults::setDefaultsObject(std::nullopt, SharedUtils::kSubtitleAutoloadTypeKey);
        AccountsTest::TearDown();
    }

    static void setAutoload(int64_t value) {
        ArdoDefaults::setDefaultsInt(value, SharedUtils::kSubtitleAutoloadTypeKey);
    }

    static constexpr const char* drive189Secret = "0123456789abcdef0123456789abcdef";

    // A drive's provider on the fake, under its own prefix.
    template <class Provider>
    std::shared_ptr<Provider> drive(const std::string& prefix, std::string token = "tok") {
        URLCredential login(std::string("user"), token);
        if constexpr (std::is_same_v<Provider, DropboxFileProvider>) {
            // The real provider: its API host setting points at the fake, under "/2/".
            UserDefaults::standard()->set(fake().baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
            return DropboxFileProvider::make(URLCredential(std::string(), token));
        } else if constexpr (std::is_same_v<Provider, GoogleDriveFileProvider> ||
                             std::is_same_v<Provider, OneDriveFileProvider>) {
            // The real providers: their host settings point at the fake (AccountsTest).
            return Provider::make(URLCredential(std::string(), token));
        } else if constexpr (std::is_same_v<Provider, PremiumizeFileProvider>) {
            // The real provider on the fake's host (AccountsTest).
            return PremiumizeFileProvider::make(URLCredential(std::string(), token));
        } else if constexpr (std::is_same_v<Provider, Drive189FileProvider>) {
            // The real provider on the fake's host (AccountsTest); the signing secret is the test's.
            return Drive189FileProvider::make(URLCredential(std::string(), token), drive189Secret);
        } else if constexpr (std::is_same_v<Provider, Yun139FileProvider>) {
            // The real provider on the fake's host (AccountsTest).
            return Yun139FileProvider::make(std::string("device-1"), std::nullopt, URLCredential(std::string(), token));
        } else if constexpr (std::is_same_v<Provider, Drive115FileProvider>) {
            // The real provider: its API root points at the fake, under the prefix.
            UserDefaults::standard()->set(fake().url(prefix).c_str(), Drive115FileProvider::apiRootSettingKey);
            return Drive115FileProvider::make(URLCredential(std::string(), token));
        } else if constexpr (std::is_same_v<Provider, Drive123FileProvider>) {
            UserDefaults::standard()->set(fake().url(prefix).c_str(), Drive123FileProvider::apiOriginSettingKey);
            return Drive123FileProvider::make(URLCredential(std::string(), token));
        } else
            return std::make_shared<Provider>(login, fake().url(prefix));
    }
    // The Aliyun drive's API on the fake, for the whole program like the fake: its routes must
    // outlive every request a test leaves behind. Its one drive is "d1"; the token is "tok".
    static AliyunDriveFakeAPI& aliyunAPI() {
        static auto* api = [] {
            auto* made = new AliyunDriveFakeAPI(driveFake(), "tok");
            made->setDriveInfo({{"default_drive_id", "d1"}, {"backup_drive_id", "d1"}});
            return made;
        }();
        return *api;
    }
    // The Aliyun drive's own provider on the fake (the host setting points there), with a request
    // limiter of its own so one test's requests never wait for another's permits.
    std::shared_ptr<AliyunDriveFileProvider> aliyunDrive(std::string token = "tok") {
        aliyunAPI();
        static std::atomic<int> accounts{0};
        return AliyunDriveFileProvider::make(
            URLCredential(std::string(), token, URLCredential::Persistence::none),
            "play-road-" + std::to_string(++accounts));
    }
    // A file of drive "d1" as the drive lists it (path "<id>@d1"), known to the fake. Ids are
    // kept for the program: each test uses its own.
    static std::shared_ptr<AliyunDriveFileObject>
    aliyunFile(const std::string& id, const std::string& name,
               std::optional<std::string> realPath = std::nullopt,
               nlohmann::json extra = nlohmann::json::object()) {
        auto dot = name.rfind('.');
        nlohmann::json item{{"file_id", id},
                            {"drive_id", "d1"},
                            {"parent_file_id", "root"},
                            {"name", name},
                            {"type", "file"},
                            {"file_extension", dot == std::string::npos ? "" : name.substr(dot + 1)}};
        for (auto& [k, v] : extra.items())
            item[k] = v;
        if (!aliyunAPI().contains("d1", id)) aliyunAPI().add(item);
        auto file = AliyunDriveFileObject::make(item, std::nullopt);
        EXPECT_TRUE(file);
        if (file) file->setRealPath(realPath.value_or("/" + name));
        return file;
    }
    // The Baidu drive's API on the fake, for the whole program like the Aliyun one; the token is
    // "tok". The provider's pan host setting points at the fake.
    static BaiduDriveFakeAPI& baiduAPI() {
        static auto* api = new BaiduDriveFakeAPI(driveFake(), "tok");
        return *api;
    }
    std::shared_ptr<BaiduDriveFileProvider> baiduDrive(std::string token = "tok") {
        baiduAPI();
        return BaiduDriveFileProvider::make(URLCredential(std::string(), token, URLCredential::Persistence::none));
    }
    // A file of the drive at `path` as the drive lists it, known to the fake. Paths are kept for
    // the program: each test uses its own.
    static std::shared_ptr<BaiduDriveFileObject> baiduFile(const std::string& path) {
        if (!baiduAPI().fsId(path)) baiduAPI().addFile(path);
        auto file = BaiduDriveFileObject::make(baiduAPI().entry(path));
        EXPECT_TRUE(file);
        return file;
    }
    template <class File>
    static std::shared_ptr<File> driveFile(const std::string& id, const std::string& name,
                                           std::optional<std::string> realPath = std::nullopt) {
        std::shared_ptr<File> file;
        if constexpr (std::is_same_v<File, DropboxFileObject>)
            file = DropboxFileObject::make(nlohmann::json{{"name", name}, {"path_display", id}});
        else if constexpr (std::is_same_v<File, GoogleDriveFileObject>)
            file = GoogleDriveFileObject::make(nlohmann::json{{"id", id}, {"name", name}},
                                               *URL::string(driveFake().url("/drive/v3/files")));
        else if constexpr (std::is_same_v<File, PremiumizeFileObject>)
            file = PremiumizeFileObject::make(nlohmann::json{{"id", id}, {"name", name}});
        else if constexpr (std::is_same_v<File, Yun139FileObject>) {
            Yun139XML::ContentInfo info;
            info.contentID = id;
            info.contentName = name;
            auto dot = name.rfind('.');
            info.contentSuffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
            file = Yun139FileObject::make(info);
        } else if constexpr (std::is_same_v<File, Drive189FileObject>)
            file = Drive189FileObject::make(nlohmann::json{{"id", std::stoll(id)}, {"name", name}}, false);
        else if constexpr (std::is_same_v<File, OneDriveFileObject>)
            file = OneDriveFileObject::make(std::nullopt, OneDriveRoute::me(), nlohmann::json{{"id", id}, {"name", name}});
        else if constexpr (std::is_same_v<File, Drive115FileObject>)
            file = Drive115FileObject::make(nlohmann::json{{"fid", id}, {"fn", name}});
        else if constexpr (std::is_same_v<File, Drive123FileObject>) {
            // Ids are numbers on this drive; the tests' texts stand in for them.
            file = Drive123FileObject::make(nlohmann::json{{"filename", name}});
            file->setPath(id);
            file->setResourceIdentifier(id);
        } else
            file = std::make_shared<File>(std::nullopt, name, id);
        file->setRealPath(realPath.value_or("/" + name));
        file->setType(URLFileResourceType::regular);
        return file;
    }

    // The access URL, asked on a thread of its own (it blocks).
    static std::future<SharedUtils::AccessURLResult>
    accessURLAsync(std::shared_ptr<FileObject> file, std::shared_ptr<FileProviderBasic> provider) {
        return std::async(std::launch::async,
                          [file, provider] { return SharedUtils::accessURL(file, provider); });
    }
    static SharedUtils::AccessURLResult accessURL(std::shared_ptr<FileObject> file,
                                                  std::shared_ptr<FileProviderBasic> provider) {
        auto future = accessURLAsync(std::move(file), std::move(provider));
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    }

    // The user share's provider, connected to "media".
    static std::shared_ptr<SMBFileProvider> smbProvider() {
        SmbPeer::require();
        SmbPeer::isolateHome();
        auto provider = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                              URLCredential(SmbPeer::user(), SmbPeer::password()));
        EXPECT_TRUE(provider);
        std::promise<bool> connected;
        provider->connectShare("media", [&](bool ok, std::optional<NSError>) { connected.set_value(ok); });
        auto f = connected.get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(f.get());
        return provider;
    }

    static std::shared_ptr<FileObject> itemOf(const std::shared_ptr<FileProviderBasic>& provider,
                                              const std::string& path) {
        std::promise<std::shared_ptr<FileObject>> found;
        provider->attributesOfItem(
            path, [&](std::shared_ptr<FileObject> f, std::optional<NSError>) { found.set_value(f); });
        auto f = found.get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return f.get();
    }
    static std::vector<std::shared_ptr<FileObject>>
    listing(const std::shared_ptr<FileProviderBasic>& provider, const std::string& path) {
        std::promise<std::vector<std::shared_ptr<FileObject>>> listed;
        provider->contentsOfDirectory(path, [&](std::vector<std::shared_ptr<FileObject>> files,
                                                std::optional<NSError>) { listed.set_value(files); });
        auto f = listed.get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return f.get();
    }

    static void writeFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::vector<std::string> names(const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths)
            out.push_back(std::filesystem::path(p).filename().string());
        return out;
    }

    // A drive's file record as the stand-ins read it.
    static nlohmann::json record(const std::string& id, const std::string& name, nlohmann::json extra = {}) {
        nlohmann::json r{{"id", id}, {"name", name}, {"realPath", "/" + name}};
        if (extra.is_object())
            for (auto& [k, v] : extra.items())
                r[k] = v;
        return r;
    }
};
