// The complete player screen in the desktop window, used with the mouse through the window host:
// the pointer comes onto the screen (its hover shows the controls) and onto each control before
// the click. The subtitle menu's commands, the time bar and the close button take those clicks.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "tests/support/DesktopWindow.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

class PointerWindow : public ScreenSettingsTest {
protected:
    desktop::Window window{90};
    std::shared_ptr<KZPlayerViewModel> model;
    std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>();
    std::shared_ptr<KZPlayerView> root;

    void TearDown() override {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        if (root && root->coordinator()->playerLayer()) root->coordinator()->playerLayer()->stop();
        root.reset();
        UIApplication::shared().resetForTesting();
        ScreenSettingsTest::TearDown();
    }
    std::shared_ptr<Coordinator> coordinator() const { return root->coordinator(); }
    std::shared_ptr<SubtitleManager> manager() const { return coordinator()->playerLayer()->subManager(); }
    // Brings the controls up and waits for the view `find` picks to be on screen.
    std::shared_ptr<UIView> shown(const std::function<std::shared_ptr<UIView>()>& find) {
        coordinator()->setIsMaskShow(true);
        std::shared_ptr<UIView> view;
        window.pump([&] {
            view = find();
            return view && view->window() && view->bounds().width() > 0;
        });
        return view;
    }
    // Clicks it, the pointer moving onto it first.
    void clickOn(const std::function<std::shared_ptr<UIView>()>& find) {
        auto view = shown(find);
        ASSERT_TRUE(view);
        desktop::click(window.centre(*view));
    }
    std::shared_ptr<UIView> subtitleButton() {
        auto box = root->viewWithIdentifier("menu:subtitles");
        return box && !box->subviews().empty() ? box->subviews()[0] : nullptr;
    }
    // Opens the subtitle menu with a click and clicks one of its commands.
    void choose(const std::string& title) {
        clickOn([this] { return subtitleButton(); });
        std::shared_ptr<UIButton> row;
        ASSERT_TRUE(window.pump([&] {
            auto menu = UIMenuView::current();
            return menu && (row = menu->row(title)) != nullptr;
        })) << "no " << title << " in the menu";
        desktop::click(window.centre(*row));
        ASSERT_TRUE(window.pump([] { return UIMenuView::current() == nullptr; }));
    }
};

TEST_F(PointerWindow, TheSubtitleMenuTheTimeBarAndCloseTakeTheirClicks) {
    model = std::make_shared<KZPlayerViewModel>(std::nullopt, "Clip", std::vector<SubtitleParam>{},
                                                KZPlayerViewModel::ListItems{}, KZPlayerViewModel::Versions{});
    root = KZPlayerView::make(model, options);
    bool closed = false;
    root->dismiss = [&] { closed = true; };
    ASSERT_EQ(window.open({1280, 800}, std::make_shared<UIHostingController<KZPlayerView>>(root)), std::nullopt);
    model->url.set(URL::fileURLWithPath(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
    ASSERT_TRUE(window.pump([&] {
        auto c = coordinator();
        return c->playerLayer() && c->timeModel->total.get() > 0 && manager()->subInfos().get().size() >= 2;
    }));
    // The pointer over the picture shows the controls.
    coordinator()->setIsMaskShow(false);
    desktop::move({640, 400});
    ASSERT_TRUE(window.pump([&] { return coordinator()->isMaskShow().get(); }));

    const auto name = manager()->subInfos().get().front()->name();
    choose(name);
    ASSERT_TRUE(window.pump([&] {
        auto selected = manager()->selectedSubInfo();
        return selected && selected->name() == name;
    }));
    choose("Off");
    ASSERT_TRUE(window.pump([&] { return manager()->selectedSubInfo() == nullptr; })) << "Off did nothing";

    // A click on the time bar, a quarter along, seeks there.
    auto bar = shown([this] { return root->viewWithIdentifier("progressSlider"); });
    ASSERT_TRUE(bar);
    const CGRect frame = bar->convert(bar->bounds(), nullptr);
    const float total = coordinator()->timeModel->total.get();
    desktop::click({frame.minX() + 6 + (frame.width() - 12) * 0.25, frame.midY()});
    ASSERT_TRUE(window.pump([&] { return std::fabs(coordinator()->timeModel->current.get() - total * 0.25f) < 2; }))
        << coordinator()->timeModel->current.get() << " of " << total;

    clickOn([this] { return root->viewWithIdentifier("closeButton"); });
    EXPECT_TRUE(window.pump([&] { return closed; })) << "the close button did nothing";
}

} // namespace
