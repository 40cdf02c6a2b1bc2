// A batch rename on an Alist server's WebDAV share: the server refuses the WebDAV move, and the
// rename goes through its own API instead; a refusal there reports the move's error.
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "tests/support/HttpFake.h"

#include <nlohmann/json.hpp>

namespace {

// Runs the rename screen's save twice against a scripted HTTP server, once with the rename API
// answering code 200 and once with 500. Each pass builds its own server, provider, file objects
// and presented screen, saves with the prefix x_ and then waits for one of two signals: the
// changed callback or the shared alert. It checks the one API request and the outcome, and lets go
// of the screen before the next pass.
HttpFake::Response json(const std::string& text) { return HttpFake::Response::text(text, "application/json"); }

class BatchRenameAlist : public BrowserTest {};

TEST_F(BatchRenameAlist, TheShareRenamesThroughItsAPIWhenTheMoveIsRefused) {
    for (int verdict : {200, 500}) {
        HttpFake fake;
        // The login hands out tok, and the rename route answers code 401 unless that token comes
        // back in the Authorization header, so the 200 pass also proves that the login came first.
        fake.route("/api/auth/login", json(R"({"code":200,"message":"success","data":{"token":"tok"}})"));
        fake.route("/api/fs/rename", [verdict](const HttpFake::Request& request) {
            if (request.header("Authorization") != "tok") return json(R"({"code":401})");
            return json("{\"code\":" + std::to_string(verdict) + "}");
        });
        auto provider = WebDAVFileProvider::make(*URL::string(fake.url("/dav/")), URLCredential("ann", "pw"));
        provider->setIsAlistWebDav(true);
        auto folder = std::make_shared<FileObject>(std::nullopt, "Movies", "/Movies");
        folder->setType(URLFileResourceType::directory);
        auto item = std::make_shared<FileObject>(std::nullopt, "a.mkv", "/Movies/a.mkv");
        item->setType(URLFileResourceType::regular);
        FileSourceProvider server(UUID(), "Alist", FileSourceProviderType::WebDAV);
        FileSource source;
        source.path = "/";
        source.providerType = FileSourceProviderType::WebDAV;
        auto presenter = std::make_shared<UIViewController>();
        host.setRoot(presenter);
        auto screen = BatchRenameFileVC::make({item}, provider, server, false, source, folder, {folder});
        int changed = 0;
        screen->changed = [&] { ++changed; };
        presenter->present(screen, false);
        host.drain();
        screen->addText = "x_";
        screen->saveAction();
        // Either signal ends the wait, so a pass with the wrong outcome fails in the checks below
        // instead of running out kWait.
        ASSERT_TRUE(MainLoop::runUntil([&] { return changed == 1 || CXAlert::shared()->superview() != nullptr; }, kWait));
        auto renames = fake.requests("/api/fs/rename");
        ASSERT_EQ(renames.size(), 1u) << verdict;
        // The item's path is /Movies/a.mkv, but the API gets it without the leading slash, and the
        // new name alone instead of a full target path.
        EXPECT_EQ(nlohmann::json::parse(renames[0].body), (nlohmann::json{{"path", "Movies/a.mkv"}, {"name", "x_a.mkv"}}));
        EXPECT_EQ(changed, verdict == 200 ? 1 : 0);
        if (verdict != 200) {
            // The move's own error is reported, not the API's.
            host.advance(0.5);
            EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Failed"));
            host.tap(*CXAlert::shared()->confirmBtn);
        }
        host.advance(0.5);
        // The changed callback writes to a local of this pass, so the reference is dropped and the
        // queue drained while that local still exists.
        screen.reset();
        MainLoop::drain();
    }
}

} // namespace
