// One screen with every shared control, in light and dark appearance, for reviewers to look at.
#include "Corvane_iOS/SharedUI/Controls/CXCircleProgress.h"
#include "Corvane_iOS/SharedUI/Controls/CXFocusButton.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/Controls/ControlsInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/Controls/EditInfoTVEpisodeCell.h"
#include "Corvane_iOS/SharedUI/Controls/GradientView.h"
#include "Corvane_iOS/SharedUI/Controls/HeaderMenu.h"
#include "Corvane_iOS/SharedUI/Controls/MarkSlider.h"
#include "Corvane_iOS/SharedUI/Controls/PasswordButton.h"
#include "Corvane_iOS/SharedUI/Controls/PlaylistPopoverCell.h"
#include "Corvane_iOS/SharedUI/Controls/RoundCornerButton.h"
#include "Corvane_iOS/SharedUI/Controls/SelfSizedTableView.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// The cell is cast without a check and its outlets are used without a null test, so the table must
// have the PlaylistPopoverCell nib registered under that name, with both outlets connected.
struct Playlist : UITableViewDataSource {
    std::vector<std::string> names{"Ep. 1 · Pilot", "Ep. 2 · The Long Way Home, Part One", "Ep. 3 · Harbour"};
    int numberOfRowsInSection(UITableView&, int) override { return int(names.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& ip) override {
        auto cell = std::static_pointer_cast<PlaylistPopoverCell>(
            table.dequeueReusableCell("PlaylistPopoverCell", ip));
        cell->contentLabel.lock()->setText(names[size_t(ip.row())]);
        // Set for every row, shown or hidden, since a reused cell would otherwise keep the check
        // mark of its former row.
        cell->checkMarkImgView.lock()->setHidden(ip.row() != 1);
        return cell;
    }
};

// A single row with the same demands as the playlist: the nib must be registered under the cell's
// name and must connect the three labels.
struct Episodes : UITableViewDataSource {
    int numberOfRowsInSection(UITableView&, int) override { return 1; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& ip) override {
        auto cell = std::static_pointer_cast<EditInfoTVEpisodeCell>(
            table.dequeueReusableCell("EditInfoTVEpisodeCell", ip));
        cell->nameLabel.lock()->setText("S01E02 · The Lighthouse");
        cell->releaseDateLabel.lock()->setText("2021-03-14");
        cell->overviewLabel.lock()->setText(
            "The keeper finds a message in the lamp room and sets out before the storm.");
        cell->setSelection(true);
        return cell;
    }
};

// Falls back to the system label colour when the named colour is not available, so the text still
// has a colour.
UIColor text() {
    return UIColor::named("MainTextColor").value_or(UIColor::label());
}

std::shared_ptr<UILabel> caption(const std::string& s, CGRect frame) {
    auto label = UILabel::make(frame);
    label->setText(s);
    label->setFont(UIFont::systemFont(11, UIFont::Weight::medium));
    label->textColor = UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel());
    return label;
}

// Builds the whole screen in its constructor, from top to bottom, and leaves it settled for the
// snapshots. The data sources are members so that they live as long as the tables that ask them
// for rows.
struct Gallery {
    HeadlessHost host{{390, 844}, 2, {}};
    std::shared_ptr<Playlist> playlist = std::make_shared<Playlist>();
    std::shared_ptr<Episodes> episodes = std::make_shared<Episodes>();
    std::shared_ptr<CXFocusButton> focused;

    Gallery() {
        // Must come before the first control that loads from a nib, which is the header menu just
        // below.
        registerControlsInterfaceFiles();
        auto& w = *host.window();
        w.setBackgroundColor(UIColor::secondarySystemBackground());
        // Top of the current section. It runs through 12, 92, 162, 224, 308, 394 and 514; the test
        // looks at bands with fixed coordinates, so a changed step here means moving the bands
        // below it too.
        double y = 12;

        w.addSubview(caption("Header menu", {16, y, 300, 14}));
        auto menu = HeaderMenu::make({0, y + 16, 390, 52});
        menu->menuItems = {{"Movies"}, {"TV Shows"}, {"Music"}, {"Other"}};
        w.addSubview(menu);
        // menuItems is a plain field, so assigning it tells the strip nothing; the reload makes it
        // ask for the tabs.
        menu->menuCollectionView()->reloadData();
        // Lets the reloaded tabs be laid out before the underline is set up and a tab selected.
        host.drain();
        menu->setupUnderlineView();
        menu->selectItem({1, 0});
        y += 80;

        w.addSubview(caption("Progress bar · playback slider · ring", {16, y, 300, 14}));
        auto bar = CXProgressBar::make({16, y + 20, 170, 4});
        bar->setTrackRadius(2);
        bar->setProgressColor(UIColor(0, 198.0 / 255, 123.0 / 255, 1));
        bar->setProgress(0.62f);
        w.addSubview(bar);
        auto slider = CXPlaybackSlider::make({16, y + 36, 170, 6});
        slider->setTrackRadius(3);
        slider->setProgressColor(UIColor(0, 198.0 / 255, 123.0 / 255, 1));
        slider->setValue(0.35f);
        slider->setCacheValue(0.7f);
        w.addSubview(slider);
        double x = 210;
        // Rings 40 wide start at 210, 266 and 322, so the last ends at 362, inside the 390 of the
        // window.
        for (double p : {0.25, 0.6, 1.0}) {
            auto ring = CXCircleProgress::make({x, y + 16, 40, 40});
            ring->setProgress(p);
            ring->setProgressColor(UIColor(0, 198.0 / 255, 123.0 / 255, 1));
            w.addSubview(ring);
            x += 56;
        }
        y += 70;

        w.addSubview(caption("Mark slider", {16, y, 300, 14}));
        auto marks = MarkSlider::make({16, y + 16, 358, 36});
        // The range comes before the marks and the value: setMarkValues snaps at once, and marks
        // outside the range at that moment do not count.
        marks->minimumValue = -12;
        marks->maximumValue = 12;
        marks->setMarkValues({-9, -6, -3, 0, 3, 6, 9});
        marks->minimumMarkTintColor = UIColor(0, 198.0 / 255, 123.0 / 255, 1);
        marks->maximumMarkTintColor = UIColor(0.6, 0.6, 0.6, 1);
        marks->minimumTrackTintColor = UIColor(0, 198.0 / 255, 123.0 / 255, 1);
        // Snaps to 3, which is 1 away, while 0 is 2 away. The marks from -12 to 3 then take the
        // minimum tint, and 6, 9 and 12 the maximum tint.
        marks->setValue(2);
        w.addSubview(marks);
        y += 62;

        w.addSubview(caption("Focus buttons: normal · selected · focused", {16, y, 340, 14}));
        x = 16;
        // One button per state, at x = 16, 140 and 264. They share the same colours, so the
        // differences between them come from the state alone.
        for (int i = 0; i < 3; ++i) {
            auto b = CXFocusButton::make({x, y + 22, 104, 44});
            b->setTitle(std::string(i == 0 ? "Normal" : i == 1 ? "Selected" : "Focused"));
            b->setNormalBackgroundColor(UIColor(0.85, 1));
            b->setNormalBackgroundEndColor(UIColor(0.7, 1));
            b->setNormalTitleColor(UIColor(0.1, 1));
            b->setTitleColor(UIColor::white(), UIControlState::selected);
            b->setSelectedBackgroundColor(UIColor(0.2, 1));
            b->setSelectedBackgroundEndColor(UIColor(0.35, 1));
            b->setFocusedBackgroundColor(UIColor(0, 198.0 / 255, 123.0 / 255, 1));
            b->setFocusedBackgroundEndColor(UIColor(0, 0.45, 0.6, 1));
            b->setFocusedShadowOpacity(0);
            if (i == 1) b->setSelected(true);
            w.addSubview(b);
            if (i == 2) focused = b;
            x += 124;
        }
        // One view at a time has focus, so the third button is focused once, after the loop has
        // put all three in the window.
        UIFocusSystem::shared().setFocusedView(focused);
        y += 84;

        w.addSubview(caption("Gradient views", {16, y, 300, 14}));
        x = 16;
        for (int i = 0; i < 4; ++i) {
            // The first view covers x 16 to 96 and y 326 to 382. The test samples the point (20,
            // 360) inside it to see the appearance change, so this view must stay there and keep
            // dynamic colours.
            auto g = GradientView::make({x, y + 18, 80, 56});
            g->setStartColor(UIColor::dynamic({0.1, 0.45, 1, 1}, {0.9, 0.3, 0.5, 1}));
            g->setEndColor(UIColor::dynamic({1, 1, 1, 1}, {0.1, 0.1, 0.15, 1}));
            g->setHorizontalMode(i >= 2);
            // With the line above this walks through the four combinations: neither mode for 0,
            // diagonal for 1, horizontal for 2 and both for 3.
            g->setDiagonalMode(i % 2 == 1);
            g->layer().cornerRadius = 8;
            g->setClipsToBounds(true);
            w.addSubview(g);
            x += 92;
        }
        y += 86;

        w.addSubview(caption("Passcode keys · round button", {16, y, 300, 14}));
        x = 16;
        for (int i = 1; i <= 3; ++i) {
            auto key = PasswordButton::make({x, y + 20, 56, 56});
            key->setTitle(std::to_string(i));
            key->setTitleColor(text());
            key->titleLabel()->setFont(UIFont::systemFont(24));
            // The fill set here survives the later layout, because the key clears its background
            // there only when it is not highlighted.
            if (i == 2) key->setHighlighted(true);
            w.addSubview(key);
            x += 68;
        }
        auto pill = RoundCornerButton::make(UIButton::ButtonType::custom, {230, y + 26, 140, 44});
        pill->setTitle(std::string("Continue"));
        pill->setTitleColor(UIColor::white());
        pill->setBackgroundColor(UIColor::named("AccentColor"));
        w.addSubview(pill);
        auto off = RoundCornerButton::make(UIButton::ButtonType::custom, {230, y + 76, 140, 32});
        off->setTitle(std::string("Disabled"));
        off->setTitleColor(UIColor::white());
        off->setBackgroundColor(UIColor::named("AccentColor"));
        // Dims the button to an alpha of 0.6. Its corner radius is 16, half of 32, against 22 for
        // the taller one above.
        off->setEnabled(false);
        w.addSubview(off);
        y += 120;

        w.addSubview(caption("Self-sizing table of playlist rows", {16, y, 300, 14}));
        // The height of 10 is provisional. The width is the final one, since the names wrap, and
        // so the rows get their heights, by it.
        auto table = std::make_shared<SelfSizedTableView>(CGRect{16, y + 18, 358, 10});
        table->registerNib("PlaylistPopoverCell", "PlaylistPopoverCell");
        table->dataSource = playlist;
        table->setBackgroundColor(UIColor::named("AlertBgColor"));
        table->layer().cornerRadius = 12;
        w.addSubview(table);
        host.drain();
        // The window does not size the table by its content, so the measured height is put into
        // the frame by hand. The next line needs that height to place the episode row below.
        table->setFrame({16, y + 18, 358, table->intrinsicContentSize().height});
        y += 24 + table->frame().height();

        w.addSubview(caption("Episode row", {16, y, 300, 14}));
        // Same steps as for the playlist: provisional height, nib and data source, one drain, then
        // the measured height.
        auto rows = std::make_shared<SelfSizedTableView>(CGRect{0, y + 16, 390, 10});
        rows->registerNib("EditInfoTVEpisodeCell", "EditInfoTVEpisodeCell");
        rows->dataSource = episodes;
        w.addSubview(rows);
        host.drain();
        rows->setFrame({0, y + 16, 390, rows->intrinsicContentSize().height});
        // Gives the running animations, such as the focus change, time to end, so the snapshots
        // show a settled screen.
        host.advance(1);
    }
    // Focus is shared by the process and would otherwise stay on this gallery's button after the
    // test.
    ~Gallery() { UIFocusSystem::shared().setFocusedView(nullptr); }
};

// Takes the top left pixel as the background and reports whether a sampled pixel differs from it
// by 0.1 or more in some channel. It samples one pixel per point, so at scale 2 every second pixel
// in both directions. The rectangle must lie inside the image, as missing pixels are not handled.
bool hasInk(const UIImage& image, CGRect r, double scale) {
    auto first = image.pixel(int(r.minX() * scale), int(r.minY() * scale));
    for (double y = r.minY(); y < r.maxY(); y += 1)
        for (double x = r.minX(); x < r.maxX(); x += 1)
            if (!nearColor(*image.pixel(int(x * scale), int(y * scale)), *first, 0.1)) return true;
    return false;
}

// One gallery serves both appearances: the light image is taken first, then the appearance is
// switched on the same views, so the dark image shows that existing controls adapt without being
// rebuilt.
TEST(Gallery, EveryControlInLightAndDark) {
    Gallery g;
    auto light = g.host.snapshot();
    // saveSnapshot returns a value when it fails, so an empty result means that the picture was
    // written.
    ASSERT_FALSE(g.host.saveSnapshot(screenshotPath("controls-gallery-light")).has_value());
    g.host.setDarkAppearance(true);
    g.host.advance(0.5);
    auto dark = g.host.snapshot();
    ASSERT_FALSE(g.host.saveSnapshot(screenshotPath("controls-gallery-dark")).has_value());

    // Every band of the gallery has something drawn in it, in both appearances.
    for (auto* image : {light.get(), dark.get()})
        for (CGRect band : {CGRect{0, 30, 390, 48}, CGRect{16, 110, 358, 40}, CGRect{16, 190, 358, 30},
                            CGRect{16, 270, 358, 40}, CGRect{16, 350, 358, 50}, CGRect{16, 440, 358, 60}})
            EXPECT_TRUE(hasInk(*image, band, 2)) << band.origin.y;
    // The appearance reaches the dynamic colours: the gradients' start stop differs.
    EXPECT_FALSE(nearColor(pixelAt(*light, 20, 360, 2), pixelAt(*dark, 20, 360, 2)));
}

} // namespace
