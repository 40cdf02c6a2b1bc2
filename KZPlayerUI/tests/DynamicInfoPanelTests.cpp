// The dynamic info panel over a network file played from nginx on loopback: the bytes read and
// the bit rates of the open media, in their short number texts.

#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "KZPlayerUI/DynamicInfoView.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/Peers.h"

namespace {

class FixedInfo : public DynamicInfo {
public:
    FixedInfo(int64_t bytes, int audio, int video)
        : DynamicInfo({}, [bytes] { return bytes; }, [audio] { return audio; }, [video] { return video; }) {}
};

std::string valueText(HostingView& view, const std::string& label) {
    auto box = view.viewWithIdentifier("value:" + label);
    if (!box || box->subviews().empty()) return "";
    auto* text = dynamic_cast<UILabel*>(box->subviews()[0].get());
    return text ? text->text() : "";
}

} // namespace

TEST(DynamicInfoPanel, RowsUseTheShortNumberTexts) {
    struct Case {
        int64_t bytes;
        int audio, video;
        std::vector<std::string> values;
    } cases[] = {{0, 0, 0, {"0B", "0bps", "0bps"}},
                 {2'500'000'000, 128'000, 1'500'000, {"2.5GB", "128Kbps", "1.5Mbps"}},
                 {9'999, 5'000, 10'000, {"9999B", "5000bps", "10Kbps"}}};
    for (auto& c : cases) {
        auto rows = DynamicInfoView::rows(FixedInfo(c.bytes, c.audio, c.video));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].first, "Bytes Read");
        EXPECT_EQ(rows[1].first, "Audio Bitrate");
        EXPECT_EQ(rows[2].first, "Video Bitrate");
        std::vector<std::string> values{rows[0].second, rows[1].second, rows[2].second};
        EXPECT_EQ(values, c.values) << c.bytes;
    }
}

TEST(DynamicInfoPanel, ShowsTheFiguresOfAPlayingNetworkFile) {
    auto coordinator = std::make_shared<PlayerLayerCoordinatorView::Coordinator>();
    auto options = std::make_shared<KZOptions>();
    URL url = *URL::string(Peers::publish(clipURL(20, "dynamic-info-clip").path()));
    auto video = PlayerLayerCoordinatorView{coordinator, url, options}.makeUIView();
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    auto info = coordinator->playerLayer()->player()->dynamicInfo();
    ASSERT_TRUE(info);
    UIApplication::shared().resetForTesting();
    auto scene = UIWindowScene::make({320, 120});
    UIApplication::shared().connect(scene);
    auto window = UIWindow::make(scene);
    window->makeKeyAndVisible();
    auto panel = HostingView::make(AnyView(DynamicInfoView(info)));
    panel->setFrame({0, 0, 320, 120});
    window->addSubview(panel);
    panel->layoutIfNeeded();
    // The panel reads the figures again each second while shown: the first read may come
    // before the first byte.
    EXPECT_TRUE(waitFor([&] {
        panel->layoutIfNeeded();
        std::string bytes = valueText(*panel, "Bytes Read");
        return !bytes.empty() && bytes != "0B" && valueText(*panel, "Video Bitrate") != "0bps" &&
               valueText(*panel, "Audio Bitrate") != "0bps";
    })) << valueText(*panel, "Bytes Read") << " " << valueText(*panel, "Audio Bitrate") << " "
        << valueText(*panel, "Video Bitrate");
    EXPECT_EQ(valueText(*panel, "Bytes Read").back(), 'B');
    panel->removeFromSuperview();
    coordinator->teardown();
    window.reset();
    UIApplication::shared().resetForTesting();
    while (MainLoop::drain() > 0) {
    }
}
