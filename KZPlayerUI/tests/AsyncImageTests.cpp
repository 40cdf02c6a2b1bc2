// Remote artwork and the star row: pictures from nginx on loopback, an error page, a slow load
// left unfinished on the loopback fake, and its request log.
#include "KZPlayerUI/KZAsyncImage.h"
#include "KZPlayerUI/StarRatingView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the picture's bytes as they are. A file that can't be opened gives an empty
// string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// A red JPEG of the given size, made by ffmpeg.
std::string jpegFile(int width, int height) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=red:s=" + size, "-frames:v", "1"}, "jpg",
                                        "thumb-" + size);
}

// Walks the tree depth first and adds to `out` without clearing it. The pointers are borrowed, so
// they hold only while the view tree stays as it is.
void collectImageViews(UIView& view, std::vector<UIImageView*>& out) {
    if (auto* imageView = dynamic_cast<UIImageView*>(&view)) out.push_back(imageView);
    for (auto& sub : view.subviews())
        collectImageViews(*sub, out);
}

// The image view drawing a loaded picture of `pixelWidth` pixels, if any.
UIImageView* pictureView(UIView& root, int pixelWidth) {
    // The placeholder is drawn by an image view as well, so the pixel width is what tells the
    // loaded picture apart. A test has to give its picture a known width.
    std::vector<UIImageView*> views;
    collectImageViews(root, views);
    for (auto* v : views)
        if (v->image() && v->image()->pixelWidth() == pixelWidth) return v;
    return nullptr;
}

bool showsPlaceholder(UIView& root) { return root.viewWithIdentifier("asyncImagePlaceholder") != nullptr; }

// Hosts one root view in a headless window for the length of a test. `host` is declared before
// `view`, so the window outlives the view it shows.
struct Shown {
    HeadlessHost host;
    std::shared_ptr<HostingView> view;
    explicit Shown(AnyView root) {
        view = HostingView::make(std::move(root));
        view->setFrame(host.window()->bounds());
        host.window()->addSubview(view);
        view->layoutIfNeeded();
    }
    // Swaps the root in the same hosting view, and updates and lays out at once, so a test can
    // check the new tree on its next line.
    void set(AnyView root) {
        view->setRootView(std::move(root));
        view->update();
        view->layoutIfNeeded();
    }
    // Lays out before each check, because a load that lands changes the tree and its sizes count
    // only after a layout pass.
    bool waitLaidOut(const std::function<bool()>& condition) {
        return waitFor([&] {
            view->layoutIfNeeded();
            return condition();
        });
    }
    ~Shown() {
        // The view leaves the window and is released first. The drain then runs whatever the
        // teardown left on the main queue while the host still exists, so nothing spills into the
        // next test.
        view->removeFromSuperview();
        view.reset();
        while (MainLoop::drain() > 0) {
        }
    }
};

// The 160 by 100 frame and the corner radius of 12 are the numbers the clipping checks below rely
// on.
AnyView framed(KZAsyncImage image) { return AnyView(image).frame(160, 100).clipShape(12); }

TEST(AsyncImage, AddressesFromNginxShowThePictureOrThePlaceholder) {
    Peers::requireNginx();
    // Both addresses serve the same JPEG, so the case with the misleading name can pass only if
    // decoding goes by the bytes and not by the extension.
    std::string picture = Peers::publish(jpegFile(200, 100), "thumb-200x100.jpg");
    std::string png = Peers::publish(jpegFile(200, 100), "thumb-not-really.png"); // JPEG bytes, any name
    struct Case {
        const char* what;
        std::optional<URL> url;
        bool decodes;
    } cases[] = {
        {"jpeg", URL::string(picture), true},
        {"name says png", URL::string(png), true},
        {"404 with an html page", URL::string(Peers::nginxURL() + "/no-such-thumbnail.jpg"), false},
        {"nothing listens", URL::string("http://127.0.0.1:9/thumb.jpg"), false},
        {"no address", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shown shown(framed(KZAsyncImage(c.url).resizable()));
        EXPECT_TRUE(showsPlaceholder(*shown.view)) << "before the load ends";
        if (c.decodes) {
            ASSERT_TRUE(shown.waitLaidOut([&] { return pictureView(*shown.view, 200) != nullptr; }));
            EXPECT_FALSE(showsPlaceholder(*shown.view));
        } else if (c.url) {
            // Wait for the load to end: the placeholder stays, and only then is it final.
            auto data = std::make_shared<std::optional<std::optional<Data>>>();
            // The outer optional says whether the load has ended, the inner one whether it brought
            // data. Both objects are shared with the blocks, so they stay alive even if a failed
            // ASSERT leaves the test early.
            auto handle = std::make_shared<TaskHandle>();
            // A failed load changes nothing on screen that could be waited for, so the test runs
            // the same loader on the same address itself and waits for that result.
            DispatchQueue::global()->async([data, handle, url = c.url] {
                auto loaded = KZAsyncImage::loadImageData(url, handle);
                // The result is stored from the main queue and not from the worker, so the test's
                // own reads of it don't race with the load.
                DispatchQueue::main()->async([data, loaded] { *data = loaded; });
            });
            ASSERT_TRUE(waitFor([&] { return data->has_value(); }));
            // The two failures differ in kind: the error page arrives as bytes and fails only as a
            // picture, while a refused connection yields no data at all.
            if (std::string(c.what).starts_with("404")) {
                ASSERT_TRUE(data->value().has_value()) << "an error page is data";
                EXPECT_NE(data->value()->size(), 0u);
            } else {
                EXPECT_FALSE(data->value().has_value());
            }
            // One drained block may queue another, so this repeats until a pass runs nothing.
            // After that the placeholder check sees the settled view.
            while (MainLoop::drain() > 0) {
            }
            shown.view->layoutIfNeeded();
            EXPECT_TRUE(showsPlaceholder(*shown.view));
            EXPECT_EQ(pictureView(*shown.view, 200), nullptr);
        } else {
            EXPECT_TRUE(showsPlaceholder(*shown.view));
        }
    }
}

// The picture is 400 by 100 in a frame of 160 by 100. The heights agree, so the width alone shows
// whether it was stretched to 160 or kept its 400 and got clipped.
TEST(AsyncImage, ResizableStretchesToTheFrameOtherwiseTheOwnSizeIsClipped) {
    Peers::requireNginx();
    URL url = *URL::string(Peers::publish(jpegFile(400, 100), "thumb-400x100.jpg"));
    for (bool resizable : {true, false}) {
        SCOPED_TRACE(resizable);
        KZAsyncImage image(url);
        Shown shown(framed(resizable ? image.resizable() : image));
        ASSERT_TRUE(shown.waitLaidOut([&] { return pictureView(*shown.view, 400) != nullptr; }));
        UIImageView* drawn = pictureView(*shown.view, 400);
        CGSize size = drawn->bounds().size;
        if (resizable) {
            EXPECT_DOUBLE_EQ(size.width, 160);
            EXPECT_DOUBLE_EQ(size.height, 100);
        } else {
            EXPECT_DOUBLE_EQ(size.width, 400);
            EXPECT_DOUBLE_EQ(size.height, 100);
        }
        // The frame clips whatever is drawn.
        UIView* clip = drawn;
        // Climbs from the image view to the nearest view that clips, which may be the image view
        // itself. That view must have the frame's width even when the picture inside is 400 wide.
        while (clip && !clip->clipsToBounds())
            clip = clip->superview();
        ASSERT_NE(clip, nullptr);
        EXPECT_DOUBLE_EQ(clip->bounds().size.width, 160);
        EXPECT_DOUBLE_EQ(clip->layer().cornerRadius, 12);
    }
}

// With an aspect of 1.6, a 60 by 200 frame gives 60 by 37.5 and a 300 by 40 frame gives 64 by 40.
// The 160 by 100 frame is filled exactly.
TEST(AsyncImage, PlaceholderArtworkKeepsItsAspectInAnyFrame) {
    for (CGSize frame : {CGSize{160, 100}, CGSize{60, 200}, CGSize{300, 40}}) {
        Shown shown(AnyView(KZAsyncImage(std::nullopt)).frame(frame.width, frame.height));
        std::vector<UIImageView*> views;
        collectImageViews(*shown.view, views);
        ASSERT_EQ(views.size(), 1u);
        CGSize drawn = views[0]->bounds().size;
        EXPECT_NEAR(drawn.width / drawn.height, 1.6, 1e-6);
        EXPECT_TRUE(drawn.width <= frame.width + 1e-9 && drawn.height <= frame.height + 1e-9);
        // At least one side has to touch the frame; without this check an image that is merely too
        // small would pass as well.
        EXPECT_TRUE(std::abs(drawn.width - frame.width) < 1e-6 || std::abs(drawn.height - frame.height) < 1e-6);
    }
}

// The request log is cumulative: the first appearance makes request 1, the second appearance
// request 2, and the direct call to the loader request 3.
TEST(AsyncImage, EachAppearanceLoadsAgainAndALoadLeftUnfinishedEnds) {
    HttpFake fake;
    auto picture = HttpFake::Response::bytes(readFile(jpegFile(200, 100)), "image/jpeg");
    fake.route("/thumb.jpg", picture);
    URL url = *URL::string(fake.url("/thumb.jpg"));

    // Starting without an address and then setting one lets the later count of exactly 1 prove
    // that the empty view sent no request.
    Shown shown(framed(KZAsyncImage(std::nullopt)));
    shown.set(framed(KZAsyncImage(url)));
    ASSERT_TRUE(shown.waitLaidOut([&] { return pictureView(*shown.view, 200) != nullptr; }));
    EXPECT_EQ(fake.requestCount("/thumb.jpg"), 1u) << "no address asks nothing";

    // Off screen and back: a second load, with the placeholder until it lands.
    auto stalled = picture;
    // Five minutes is longer than the 60-second waits below, so a stalled load can't finish by
    // itself and be mistaken for a cancelled one.
    stalled.stall = std::chrono::minutes(5);
    fake.route("/thumb.jpg", stalled);
    // Replacing the root with an empty view takes the image off screen; setting the same address
    // again then counts as a new appearance.
    shown.set(EmptyView());
    shown.set(framed(KZAsyncImage(url)));
    EXPECT_TRUE(showsPlaceholder(*shown.view));
    // Waits until the second request has reached the server, so that leaving the screen really
    // meets a load in progress.
    ASSERT_TRUE(fake.waitForRequests("/thumb.jpg", 2, std::chrono::seconds(60)));

    // Leaving while the load stalls cancels it: the task ends long before the stall would.
    shown.set(EmptyView());
    // The view's own task can't be inspected from here, so the loader is called directly with a
    // handle the test holds, and its result shows how a cancelled load ends.
    auto handle = std::make_shared<TaskHandle>();
    auto result = std::make_shared<std::optional<std::optional<Data>>>();
    DispatchQueue::global()->async([handle, result, url] {
        auto loaded = KZAsyncImage::loadImageData(url, handle);
        DispatchQueue::main()->async([result, loaded] { *result = loaded; });
    });
    ASSERT_TRUE(fake.waitForRequests("/thumb.jpg", 3, std::chrono::seconds(60)));
    // Cancelling only after the third request has arrived hits the load in mid-flight, not before
    // it started.
    handle->cancel();
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    EXPECT_FALSE(result->value().has_value()) << "a cancelled load stores nil";
}

TEST(StarRating, CountsForScoresOnAndOffTheScale) {
    using C = StarRatingView::Counts;
    // Counts are full, half and empty stars and add up to five. Each full star takes 20 points and
    // any remainder gives one half star: 35 is one full, 15 left over for the half, and three
    // empty. Scores below 0 count as 0 and those above 100 as 100, out to the int16_t limits.
    struct Case {
        int16_t score;
        C counts;
    } cases[] = {
        {0, {0, 0, 5}},   {1, {0, 1, 4}},   {10, {0, 1, 4}},  {19, {0, 1, 4}},   {20, {1, 0, 4}},
        {21, {1, 1, 3}},  {35, {1, 1, 3}},  {39, {1, 1, 3}},  {40, {2, 0, 3}},   {50, {2, 1, 2}},
        {60, {3, 0, 2}},  {80, {4, 0, 1}},  {99, {4, 1, 0}},  {100, {5, 0, 0}},  {101, {5, 0, 0}},
        {-1, {0, 0, 5}},  {-20, {0, 0, 5}}, {250, {5, 0, 0}}, {INT16_MIN, {0, 0, 5}}, {INT16_MAX, {5, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(StarRatingView::counts(c.score), c.counts);
    }
}

TEST(StarRating, DrawsFiveYellowStarsInOrder) {
    Shown shown(AnyView(StarRatingView{35}));
    std::vector<UIImageView*> views;
    collectImageViews(*shown.view, views);
    ASSERT_EQ(views.size(), 5u);
    // Sorts by the left edge in window coordinates, so the order checked is the one on screen,
    // whatever order the tree walk found.
    std::sort(views.begin(), views.end(), [](UIImageView* a, UIImageView* b) {
        return a->convert(CGPoint{}, nullptr).x < b->convert(CGPoint{}, nullptr).x;
    });
    std::vector<std::string> names;
    for (auto* v : views) {
        ASSERT_TRUE(v->image());
        auto tint = v->image()->tintColor();
        ASSERT_TRUE(tint);
        // High red with low blue is enough to tell the yellow tint from a default grey, white or
        // blue one.
        EXPECT_GT(tint->red, 0.9);
        EXPECT_LT(tint->blue, 0.1);
        // The identifier sits on the star's box, the image view's parent.
        names.push_back(v->superview()->accessibilityIdentifier);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"star.fill", "star.leadinghalf.filled", "star", "star", "star"}));
    // The second star's left edge minus the first star's right edge: the stars stand 2 points
    // apart.
    double gap = views[1]->convert(CGPoint{}, nullptr).x - (views[0]->convert(CGPoint{}, nullptr).x + views[0]->bounds().size.width);
    EXPECT_NEAR(gap, 2, 1e-6);
}

} // namespace
