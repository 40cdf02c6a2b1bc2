// The playlist strip over the real player core: cards made lazily with thumbnails from nginx
// and the loopback fake's request log, the current card outlined and centred, and picking a
// card stopping the layer, asking for the entry and hiding the controls.
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlaylistScrollView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <fstream>
#include <sstream>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

// The title doubles as the identifier, so entries with equal titles would have equal identifiers.
// The tests give each entry its own.
class Entry : public KZPlayerListItemConvertible {
public:
    // Season data is left out by default. A single entry that has it changes the height of every
    // card in the list.
    Entry(std::string title, std::optional<URL> thumbnail, std::optional<SeasonEpisodeInfo> info = {})
        : title_(std::move(title)), thumbnail_(std::move(thumbnail)), info_(info) {}
    std::string listItemIdentifier() const override { return title_; }
    std::string listItemTitle() const override { return title_; }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return thumbnail_; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return info_; }

private:
    std::string title_;
    std::optional<URL> thumbnail_;
    std::optional<SeasonEpisodeInfo> info_;
};

// Returns the path of a one-frame teal picture of 160 by 100, served to the cards as their
// thumbnail by the loopback fake in one test and by nginx in the other.
std::string jpegFile() {
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=teal:s=160x100", "-frames:v", "1"}, "jpg",
                                        "strip-thumb");
}

// The coordinator, model and options come from the base fixture. A test fills the model, then
// calls show(), and calls drain() after each change before it measures anything.
class PlaylistStrip : public CoordinatedScreenTest {
protected:
    std::unique_ptr<HeadlessHost> host = std::make_unique<HeadlessHost>(CGSize{844, 390}, 2, UIEdgeInsets{});
    std::shared_ptr<HostingView> view;
    std::shared_ptr<UIView> video;
    void TearDown() override {
        // The view leaves the window before it is released, and the host that owns the window goes
        // last, after the base fixture has torn down.
        if (view) view->removeFromSuperview();
        view.reset();
        CoordinatedScreenTest::TearDown();
        host.reset();
    }
    void play(const URL& url) {
        // The video view is kept in a member so that it outlives this call and lasts through the
        // test.
        video = PlayerLayerCoordinatorView{coordinator, url, options}.makeUIView();
        ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    }
    void show() {
        std::optional<FocusableView> focus;
        Binding<std::optional<FocusableView>> binding([&focus] { return focus; },
                                                      [&focus](std::optional<FocusableView> v) { focus = v; });
        // The spacer takes the height left over, which puts the strip in the bottom 175 points of
        // the window.
        view = HostingView::make(VStack({Spacer(), AnyView(PlaylistScrollView(binding, coordinator, model)).frame(
                                                       FrameSpec().fixedHeight(175))}));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        drain();
    }
    void drain() {
        // Order matters: the clock moves first, then the main loop runs until a pass finds no
        // work, and layout comes last so that the frames read afterwards are current.
        host->advance(0.3); // the strip's scroll animation
        while (MainLoop::drain() > 0) {
        }
        // The view is null between closing the strip and opening it again.
        if (view) view->layoutIfNeeded();
    }
    UIView* find(const std::string& id) { return view->viewWithIdentifier(id).get(); }
    UIScrollView* strip() {
        UIView* box = find("playlistStrip");
        return box ? dynamic_cast<UIScrollView*>(box->subviews()[0].get()) : nullptr;
    }
    // The centre of card i in the strip's visible width, relative to the strip's centre.
    double offCentre(int i) {
        UIView* card = find("playlistCard:" + std::to_string(i));
        // A card that was not made gives a huge distance, so the caller's tolerance check fails
        // instead of a null card being used.
        if (!card || !strip()) return 1e9;
        // Both centres are converted to window coordinates. A scroll view's bounds start at its
        // content offset: scrolled to 1000 with a width of 844, its midX is 1422, which is 422 in
        // a window it fills.
        double cardMid = card->convert(CGPoint{card->bounds().midX(), 0}, nullptr).x;
        double stripMid = strip()->convert(CGPoint{strip()->bounds().midX(), 0}, nullptr).x;
        return cardMid - stripMid;
    }
};

TEST_F(PlaylistStrip, CardsLoadThumbnailsLazilyAndTheCurrentOneIsOutlinedAtTheCentre) {
    HttpFake fake;
    std::ifstream in(jpegFile(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto picture = HttpFake::Response::bytes(bytes.str(), "image/jpeg");
    KZPlayerViewModel::ListItems items;
    // Each entry gets its own path for the same picture, so the request log tells which card
    // asked. Entries 120 and 121, which the test centres, leave remainders 0 and 1 and so have
    // addresses.
    for (int i = 0; i < 200; ++i) {
        std::string path = "/thumb/" + std::to_string(i) + ".jpg";
        fake.route(path, picture);
        // Every fifth entry has no address.
        items.push_back(std::make_shared<Entry>("Entry " + std::to_string(i),
                                                i % 5 == 4 ? std::nullopt : URL::string(fake.url(path))));
    }
    model->playlistItems.set(items);
    // Set before the strip is made, so the strip has to open on this card. Entry 120 is far from
    // both ends, where a card could not reach the centre.
    model->currentPlayListItemIndex.set(120);
    show();
    ASSERT_TRUE(strip());
    EXPECT_NEAR(offCentre(120), 0, 0.5);
    ASSERT_TRUE(find("playlistCurrentOutline"));
    UIView* outline = find("playlistCurrentOutline");
    EXPECT_NEAR(outline->subviews()[0]->layer().borderWidth, 1.2, 1e-9);
    UIView* currentCard = find("playlistCard:120");
    EXPECT_NE(currentCard->viewWithIdentifier("playlistCurrentOutline"), nullptr) << "on the current card only";
    EXPECT_DOUBLE_EQ(currentCard->bounds().size.height, 160) << "no entry has season data";

    // Only cards near the view exist and ask for their pictures; no address asks nothing.
    ASSERT_TRUE(waitFor([&] {
        // Cards ask for pictures as the loop and layout run, so each poll drives both.
        drain();
        return fake.requestCount("/thumb/120.jpg") == 1;
    }));
    EXPECT_EQ(find("playlistCard:0"), nullptr);
    EXPECT_EQ(fake.requestCount("/thumb/0.jpg"), 0u);
    EXPECT_EQ(fake.requestCount("/thumb/199.jpg"), 0u);
    size_t asked = fake.requests().size();
    // Making every card at once could ask for 160 pictures: 200 entries less the 40 without an
    // address.
    EXPECT_LT(asked, 40u);

    // The index moved elsewhere (the next button): the outline follows and the card centres.
    model->currentPlayListItemIndex.set(121);
    // The new index has to reach the strip and its scroll has to finish before the centre is
    // measured.
    drain();
    EXPECT_NEAR(offCentre(121), 0, 0.5);
    EXPECT_EQ(find("playlistCard:120")->viewWithIdentifier("playlistCurrentOutline"), nullptr);
    EXPECT_NE(find("playlistCard:121")->viewWithIdentifier("playlistCurrentOutline"), nullptr);

    // Closing and opening the strip loads the pictures again.
    view->removeFromSuperview();
    view.reset();
    drain();
    show();
    // One request belongs to the first opening, when 121 was a neighbour of the centred card, and
    // the second to this one.
    EXPECT_TRUE(fake.waitForRequests("/thumb/121.jpg", 2, std::chrono::seconds(60)));
}

TEST_F(PlaylistStrip, PickingAnotherCardStopsTheLayerAsksForTheEntryAndHidesTheControls) {
    Peers::requireNginx();
    URL remote = *URL::string(Peers::publish(clipURL(8, "strip-remote").path(), "strip-remote.mkv"));
    std::string thumb = Peers::publish(jpegFile(), "strip-thumb.jpg");
    // Three kinds of entry: a published picture with season data, an address under which this test
    // publishes nothing, and no address.
    KZPlayerViewModel::ListItems items{
        std::make_shared<Entry>("Pilot", URL::string(thumb), SeasonEpisodeInfo{2, 1}),
        std::make_shared<Entry>("Second", URL::string(Peers::nginxURL() + "/strip-missing.jpg")),
        std::make_shared<Entry>("Third", std::nullopt),
    };
    model->playlistItems.set(items);
    model->currentPlayListItemIndex.set(0);
    std::vector<int> asked;
    // Subscribed after the index is set to 0, so the list holds only the changes that follow.
    auto sub = model->currentPlayListItemIndex.sinkChanges([&](const int& i) { asked.push_back(i); });
    play(remote);
    // The controls are shown first, so that hiding them can be seen.
    coordinator->setMaskShow(true, false);
    show();

    // One entry with season data makes every card taller; only it shows the second line.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(find("playlistCard:" + std::to_string(i))->bounds().size.height, 180) << i;
    ASSERT_TRUE(find("playlistEpisode:0"));
    EXPECT_EQ(find("playlistEpisode:1"), nullptr);
    auto* episode = dynamic_cast<UILabel*>(find("playlistEpisode:0")->subviews()[0].get());
    ASSERT_TRUE(episode);
    EXPECT_EQ(episode->text(), "S2E1");

    auto& impacts = UIImpactFeedbackGenerator::recordedImpacts();
    // The record is shared, so earlier impacts are cleared. The reference stays valid for counting
    // those of the taps below.
    impacts.clear();
    // The current card: nothing happens.
    ASSERT_TRUE(host->tap(*find("playlistCard:0")));
    drain();
    EXPECT_TRUE(impacts.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(coordinator->isMaskShow().get());
    EXPECT_TRUE(isPlaying(coordinator->state.get()));

    // From index 0 to 2: one impact, one index change and the controls hidden, each of which the
    // tap on the current card left alone.
    ASSERT_TRUE(host->tap(*find("playlistCard:2")));
    drain();
    EXPECT_EQ(impacts.size(), 1u);
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_FALSE(coordinator->isMaskShow().get());
    // The player's state is waited for, while the index and the controls have already changed
    // after one drain.
    EXPECT_TRUE(waitFor([&] { return !isPlaying(coordinator->state.get()); })) << "the layer is stopped";
}

// Either number may be absent and takes its letter with it. Numbers are not padded, so season 1
// and episode 12 give S1E12, and with neither the text is empty.
TEST(SeasonEpisodeText, PartsPresentOnly) {
    struct Case {
        SeasonEpisodeInfo info;
        const char* text;
    } cases[] = {
        {{2, std::nullopt}, "S2"}, {{std::nullopt, 7}, "E7"}, {{1, 12}, "S1E12"}, {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.info.displayText(), c.text);
}

} // namespace
