// The document picker picking folders, and asking the desktop's chooser through its portal on a
// private session bus (a small portal of the test's own answers it).

#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/DesktopFileChooser.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "tests/support/SessionBus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Picks : UIDocumentPickerDelegate {
    std::vector<std::vector<URL>> picked;
    int cancelled = 0;
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&, const std::vector<URL>& urls) override {
        picked.push_back(urls);
    }
    void documentPickerWasCancelled(UIDocumentPickerViewController&) override { ++cancelled; }
};

class DocumentPicker : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lumora-picker-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Films");
        fs::create_directories(folder / "Music");
        std::ofstream(folder / "clip.mp4") << "x";
        root = std::make_shared<UIViewController>();
        host.setRoot(root);
        host.drain();
    }
    void TearDown() override {
        DesktopFileChooser::setEnabled(false);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::shared_ptr<UIDocumentPickerViewController> present(std::vector<UTType> types) {
        auto picker = std::make_shared<UIDocumentPickerViewController>(std::move(types), false);
        picker->delegate = picks;
        picker->directoryURL = URL::fileURLWithPath(folder.string());
        root->present(picker, false);
        host.drain();
        return picker;
    }
    fs::path folder;
    HeadlessHost host;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<Picks> picks = std::make_shared<Picks>();
};

TEST_F(DocumentPicker, PicksFoldersInPlaceAndRefusesFiles) {
    auto picker = present({UTType::folder()});
    EXPECT_TRUE(picker->picksFolders());
    EXPECT_EQ(picker->offeredFiles(), (std::vector<std::string>{"Films", "Music"}));
    picker->pick({URL::fileURLWithPath((folder / "clip.mp4").string())});
    EXPECT_EQ(picks->cancelled, 1);
    EXPECT_TRUE(picks->picked.empty());

    picker = present({UTType::folder()});
    const auto films = URL::fileURLWithPath((folder / "Films").string());
    picker->pick({films});
    ASSERT_EQ(picks->picked.size(), 1u);
    EXPECT_EQ(picks->picked[0][0].path(), films.path()) << "never a copy";
}

TEST_F(DocumentPicker, TheDesktopChooserIsAskedAndItsChoiceIsPicked) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started()) << bus.error();
    FakeFileChooserPortal portal(bus.address());
    ASSERT_TRUE(portal.connected());
    DesktopFileChooser::setEnabled(true);
    const auto music = URL::fileURLWithPath((folder / "Music").string());
    portal.answer({music.absoluteString()});

    auto picker = present({UTType::folder()});
    ASSERT_TRUE(MainLoop::runUntil([&] { return !picks->picked.empty(); }, 30));
    ASSERT_EQ(portal.calls().size(), 1u);
    const auto call = portal.calls()[0];
    EXPECT_TRUE(call.directory);
    EXPECT_FALSE(call.multiple);
    EXPECT_EQ(call.currentFolder, folder.string());
    EXPECT_EQ(picks->picked[0][0].path(), music.path());
    host.advance(0.5);
    EXPECT_FALSE(root->presentedViewController()) << "the picker left with the choice";

    // A file chooser is given the types' patterns; a cancel there is the picker's cancel.
    portal.answer({});
    auto mp4 = UTType::fromFilenameExtension("mp4");
    ASSERT_TRUE(mp4);
    present({*mp4});
    ASSERT_TRUE(MainLoop::runUntil([&] { return picks->cancelled == 1; }, 30));
    ASSERT_EQ(portal.calls().size(), 2u);
    EXPECT_FALSE(portal.calls()[1].directory);
    EXPECT_EQ(portal.calls()[1].patterns, std::vector<std::string>{"*.mp4"});
}

TEST_F(DocumentPicker, WithoutAPortalTheChooserSaysSoAndThePickerKeepsItsOwnList) {
    PrivateSessionBus bus; // nobody owns the portal's name on it
    ASSERT_TRUE(bus.started()) << bus.error();
    bool answered = false;
    std::optional<std::vector<URL>> answer;
    DesktopFileChooser::Options options;
    options.directory = true;
    DesktopFileChooser::open(options, [&](std::optional<std::vector<URL>> chosen) {
        answered = true;
        answer = std::move(chosen);
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return answered; }, 30));
    EXPECT_FALSE(answer);

    DesktopFileChooser::setEnabled(true);
    auto picker = present({UTType::folder()});
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_EQ(picks->cancelled, 0);
}

} // namespace
