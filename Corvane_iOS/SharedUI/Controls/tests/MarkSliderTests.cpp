// Mark snapping from code, touches and drags, and the two mark tints as drawn.
#include "Corvane_iOS/SharedUI/Controls/MarkSlider.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

namespace {

// A slider with five stops: −12, −6, 0, 6 and 12, the outer two coming from the range. The range
// is set first because setting marks snaps the current value at once, against the limits in force.
std::shared_ptr<MarkSlider> equaliserBand(CGRect frame = {0, 0, 260, 40}) {
    auto slider = MarkSlider::make(frame);
    slider->minimumValue = -12;
    slider->maximumValue = 12;
    slider->setMarkValues({-6, 0, 6});
    return slider;
}

TEST(MarkSlider, SortedMarksDropDuplicatesAndOutOfRangeValuesAndAddTheEnds) {
    auto slider = MarkSlider::make({0, 0, 200, 40});
    slider->minimumValue = -12;
    slider->maximumValue = 12;
    slider->setMarkValues({6, -6, 6, 12, -12, 30, -40, 0});
    // 30 and −40 are outside the range, the second 6 is a duplicate, and the given ±12 coincide
    // with the ends, which still appear only once.
    EXPECT_EQ(slider->sortedMarkValues(), (std::vector<float>{-12, -6, 0, 6, 12}));
    slider->setMarkValues({});
    // Even without marks the two ends remain, so there is always something to snap to.
    EXPECT_EQ(slider->sortedMarkValues(), (std::vector<float>{-12, 12}));
}

TEST(MarkSlider, ValuesSnapToTheNearestMarkTheLowerOnATie) {
    struct Case {
        std::vector<float> marks;
        float set, expected;
    } cases[] = {
        {{-6, 0, 6}, 2.9f, 0}, {{-6, 0, 6}, 3, 0},      {{-6, 0, 6}, 3.1f, 6}, {{-6, 0, 6}, -9, -12},
        {{-6, 0, 6}, 40, 12},  {{-6, 0, 6}, -100, -12}, {{}, 0, -12},          {{}, 0.1f, 12},
        {{0, 0, 0}, -5.9f, 0}, {{12, -12}, 1, 12},
    };
    // 3 is equally far from 0 and 6 and goes to 0; with no marks, 0 is equally far from both ends
    // and goes to −12. Values beyond the range, such as 40, end on the nearer limit. A fresh
    // slider for each case keeps an earlier value from mattering.
    for (const Case& c : cases) {
        auto slider = MarkSlider::make({0, 0, 200, 40});
        slider->minimumValue = -12;
        slider->maximumValue = 12;
        slider->setMarkValues(c.marks);
        slider->setValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.expected) << "set " << c.set;
    }
}

TEST(MarkSlider, NewMarksSnapTheCurrentValue) {
    auto slider = MarkSlider::make({0, 0, 200, 40});
    slider->minimumValue = 0;
    slider->maximumValue = 10;
    slider->isStayToMark = false;
    slider->setValue(4.2f);
    EXPECT_FLOAT_EQ(slider->value(), 4.2f); // a plain slider while not staying on marks
    slider->isStayToMark = true;
    slider->setMarkValues({3, 5});
    // 4.2 is 0.8 away from 5 but 1.2 away from 3. No setValue call is needed after the marks
    // change.
    EXPECT_FLOAT_EQ(slider->value(), 5);
}

TEST(MarkSlider, ValueAtXInvertsTheThumbPosition) {
    auto slider = equaliserBand();
    CGRect b = slider->bounds();
    CGRect track = slider->trackRect(b);
    // 3.5 is no mark: the conversion between position and value is continuous, and snapping is a
    // separate step. The tolerance covers rounding in float.
    for (float v : {-12.f, -6.f, 0.f, 3.5f, 12.f})
        EXPECT_NEAR(slider->valueAtX(slider->thumbRect(b, track, v).midX()), v, 1e-4) << v;
    EXPECT_LT(slider->valueAtX(-50), -12); // not clamped
}

TEST(MarkSlider, TapAndDragLandOnMarks) {
    HeadlessHost host({300, 100}, 1, {});
    auto slider = equaliserBand({20, 30, 260, 40});
    host.window()->addSubview(slider);
    // Gives the window point where the thumb's centre would be for a value; 20 is half of the
    // slider's height. Going through thumbRect respects the thumb's travel, which a plain fraction
    // of the width might not match.
    auto xOf = [&](float v) {
        CGRect b = slider->bounds();
        return slider->convert(CGPoint{slider->thumbRect(b, slider->trackRect(b), v).midX(), 20}, nullptr);
    };
    std::vector<float> seen;
    // The observer reads the value inside the callback, so snapping has to be finished before it
    // is called.
    slider->addTarget([&](UIControl&) { seen.push_back(slider->value()); }, UIControlEvents::valueChanged);

    host.tap(xOf(4.5f)); // nearer 6 than 0
    EXPECT_FLOAT_EQ(slider->value(), 6);
    // −2.5 is 2.5 away from 0 and 3.5 away from −6.
    host.tap(xOf(-2.5f));
    EXPECT_FLOAT_EQ(slider->value(), 0);

    // −10 is 2 away from −12 and 4 away from −6, so the drag ends on the range's lower end.
    host.drag(xOf(0), xOf(-10), 12);
    EXPECT_FLOAT_EQ(slider->value(), -12);
    // Every value a later observer sees while dragging already rests on a mark.
    seen.clear();
    // Starts where the last drag left the thumb. The end point 7 is 1 away from 6 and 5 away from
    // 12.
    host.drag(xOf(-12), xOf(7), 20);
    EXPECT_FLOAT_EQ(slider->value(), 6);
    // Without this check the loop below would pass even if no change had been reported.
    ASSERT_FALSE(seen.empty());
    auto marks = slider->sortedMarkValues();
    // Exact comparison of floats works here because a snapped value is the mark's own value, not a
    // recomputed one.
    for (float v : seen)
        EXPECT_NE(std::find(marks.begin(), marks.end(), v), marks.end()) << v;
}

TEST(MarkSlider, MarksTakeTheirTintFromTheValue) {
    auto slider = equaliserBand();
    slider->minimumMarkTintColor = UIColor(1, 0, 0, 1);
    slider->maximumMarkTintColor = UIColor(0, 0, 1, 1);
    slider->setValue(0);
    EXPECT_EQ(slider->tintForMark(0), UIColor(1, 0, 0, 1)); // a mark at the value: minimum tint
    EXPECT_EQ(slider->tintForMark(6), UIColor(0, 0, 1, 1));
    EXPECT_EQ(slider->tintForMark(-6), UIColor(1, 0, 0, 1));

    // As drawn: the mark stands 4 pt high above and below the 4 pt track; look just above it.
    auto image = slider->snapshotImage(2);
    CGRect b = slider->bounds(), track = slider->trackRect(b);
    auto markTop = [&](float v) {
        // The factor 2 matches the snapshot's scale, so positions stay in points. The lambda holds
        // the image variable by reference and therefore reads the newer snapshot once it is
        // replaced.
        return pixelAt(*image, slider->thumbRect(b, track, v).midX(), track.minY() - 1, 2);
    };
    EXPECT_COLOR(markTop(-6), UIColor(1, 0, 0, 1));
    EXPECT_COLOR(markTop(6), UIColor(0, 0, 1, 1));
    EXPECT_COLOR(markTop(12), UIColor(0, 0, 1, 1));

    // Moving the value re-tints the marks it passes (the thumb now covers the last mark).
    slider->setValue(10);
    // 10 is 2 away from 12 and 4 away from 6, so the value passes the mark at 6.
    EXPECT_FLOAT_EQ(slider->value(), 12);
    image = slider->snapshotImage(2);
    EXPECT_COLOR(markTop(6), UIColor(1, 0, 0, 1));
    EXPECT_COLOR(markTop(-6), UIColor(1, 0, 0, 1));
    ASSERT_NE(slider->markContentView(), nullptr);
    // The marks' view lies over the slider, and with interaction on it would take touches meant
    // for the thumb and track.
    EXPECT_FALSE(slider->markContentView()->isUserInteractionEnabled());
    EXPECT_EQ(slider->markContentView()->superview(), slider.get());
}

TEST(MarkSlider, ImageMarksAreTheImageShapeInTheTint) {
    // A 10 × 10 picture whose left half is opaque.
    const char* svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="10" fill="#000"/></svg>)";
    auto picture = UIImage::fromDrawing(Data(std::string_view(svg)));
    ASSERT_NE(picture, nullptr);
    auto slider = MarkSlider::make({0, 0, 200, 40});
    // No marks are set, so the pictures appear only at the two ends, 0 and 10.
    slider->minimumValue = 0;
    slider->maximumValue = 10;
    slider->markStyle = MarkSlider::MarkStyle::image(picture);
    slider->minimumMarkTintColor = UIColor(0, 1, 0, 1);
    slider->maximumMarkTintColor = UIColor(1, 0, 1, 1);
    slider->setValue(0);
    // A visible thumb would cover the picture at 0, whose tint is checked last.
    slider->setThumbImage(UIImage::transparent({20, 20}));
    slider->maximumTrackTintColor = UIColor(0, 0, 1, 1);
    auto image = slider->snapshotImage(1);
    CGRect b = slider->bounds(), track = slider->trackRect(b);
    double cx = slider->thumbRect(b, track, 10).midX(); // the end mark, above the value
    // The picture is 10 wide and centred on the mark, so cx − 3 lies in its opaque half and cx + 3
    // in its clear one. Row 16 is above the track.
    EXPECT_COLOR(pixelAt(*image, cx - 3, 16), UIColor(1, 0, 1, 1));
    // The transparent half keeps what lies under it: nothing above the track, the track on it.
    EXPECT_EQ(pixelAt(*image, cx + 3, 16).alpha, 0);
    // 20 to the left is well outside the picture, so this is the bare track. With the value at 0
    // it has the maximum tint.
    EXPECT_COLOR(pixelAt(*image, cx - 20, 20), UIColor(0, 0, 1, 1));
    EXPECT_COLOR(pixelAt(*image, slider->thumbRect(b, track, 0).midX() - 3, 16), UIColor(0, 1, 0, 1));
}

TEST(MarkSlider, ThumbIsTheEqualiserAsset) {
    auto slider = MarkSlider::make({0, 0, 200, 40});
    ASSERT_NE(slider->thumbImage(UIControlState::normal), nullptr);
    EXPECT_EQ(slider->thumbImage(UIControlState::normal)->size(),
              UIImage::named("ios_player_eqthumb")->size());
}

} // namespace
