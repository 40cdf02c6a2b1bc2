// The passcode key, the pill button, the self-sizing table and the two table rows.
#include "Corvane_iOS/SharedUI/Controls/ControlsInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/Controls/EditInfoTVEpisodeCell.h"
#include "Corvane_iOS/SharedUI/Controls/PasswordButton.h"
#include "Corvane_iOS/SharedUI/Controls/PlaylistPopoverCell.h"
#include "Corvane_iOS/SharedUI/Controls/RoundCornerButton.h"
#include "Corvane_iOS/SharedUI/Controls/SelfSizedTableView.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

const UIColor kGreen(0, 198.0 / 255, 123.0 / 255, 1);

TEST(PasswordButton, RoundKeyWithAnAccentRingThatFillsWhilePressed) {
    const UIColor accent = *UIColor::named("AccentColor");
    HeadlessHost host({200, 200}, 1, {});
    // The key spans 68 to 132 in both directions, so its centre is (100, 100) and its radius 32.
    auto key = PasswordButton::make({68, 68, 64, 64});
    key->setTitle(std::string("5"));
    host.window()->addSubview(key);
    auto image = host.snapshot();
    // Sampled well away from the key, this is the colour that must show wherever the key is clear.
    const UIColor backdrop = pixelAt(*image, 5, 5);
    EXPECT_DOUBLE_EQ(key->layer().cornerRadius, 32);
    EXPECT_DOUBLE_EQ(key->layer().borderWidth, 2);
    EXPECT_EQ(key->layer().borderColor, accent);
    EXPECT_TRUE(key->clipsToBounds());
    // The border is 2 wide and drawn inside the edge, so at the top it covers y from 68 to 70.
    EXPECT_COLOR(pixelAt(*image, 100, 69), accent);   // the ring at the top
    // (70, 70) is about 42 from the centre, beyond the radius of 32, although it is inside the
    // key's square frame. (80, 100) is 20 from the centre and well inside the ring.
    EXPECT_COLOR(pixelAt(*image, 70, 70), backdrop);  // outside the circle in the square's corner
    EXPECT_COLOR(pixelAt(*image, 80, 100), backdrop); // inside: clear

    // Held down, the key fills at 40 %, through layout and drawing passes; released, it clears.
    key->touchesBegan({}, nullptr);
    EXPECT_EQ(key->backgroundColor(), accent.withAlphaComponent(0.4));
    key->setNeedsLayout();
    image = host.snapshot();
    EXPECT_EQ(key->backgroundColor(), accent.withAlphaComponent(0.4));
    EXPECT_FALSE(nearColor(pixelAt(*image, 80, 100), backdrop));
    // This press ends by cancellation and not by a normal lift; if the key did not clear on that
    // path too, it would stay filled.
    key->touchesCancelled({}, nullptr);
    EXPECT_EQ(key->backgroundColor(), UIColor::clear());
    EXPECT_COLOR(pixelAt(*host.snapshot(), 80, 100), backdrop);

    // The circle follows a new size at the next layout.
    key->setFrame({60, 60, 80, 80});
    host.drain();
    EXPECT_DOUBLE_EQ(key->layer().cornerRadius, 40);
}

TEST(RoundCornerButton, PillThatDimsWhenDisabled) {
    HeadlessHost host({300, 100}, 1, {});
    auto button = RoundCornerButton::make(UIButton::ButtonType::system, {20, 20, 200, 44});
    button->setTitle(std::string("Continue"));
    host.window()->addSubview(button);
    // The image is not used; the call is there to run layout, which rounds the corners to half the
    // height, 44 / 2 = 22.
    host.snapshot();
    EXPECT_DOUBLE_EQ(button->layer().cornerRadius, 22);
    EXPECT_TRUE(button->clipsToBounds());
    button->setEnabled(false);
    // The dimming follows the enabled state at once, without another layout pass.
    EXPECT_DOUBLE_EQ(button->alpha(), 0.6);
    EXPECT_FALSE(button->isEnabled());
    button->setEnabled(true);
    EXPECT_DOUBLE_EQ(button->alpha(), 1.0);
}

// A data source of rows whose heights the rows decide themselves.
struct Rows : UITableViewDataSource {
    std::vector<std::string> names;
    // −1 equals no row index, so the check mark stays hidden in every row by default.
    int current = -1;
    int numberOfRowsInSection(UITableView&, int) override { return int(names.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& ip) override {
        // The unchecked cast relies on the identifier being registered with the nib whose cell is
        // a PlaylistPopoverCell.
        auto cell = std::static_pointer_cast<PlaylistPopoverCell>(
            table.dequeueReusableCell("PlaylistPopoverCell", ip));
        // Cells are reused, so both the text and the check mark are written each time; otherwise a
        // row could show what its cell held before.
        cell->contentLabel.lock()->setText(names[size_t(ip.row())]);
        cell->checkMarkImgView.lock()->setHidden(ip.row() != current);
        return cell;
    }
};

TEST(SelfSizedTableView, StackGrowsAndShrinksWithTheRows) {
    registerControlsInterfaceFiles();
    HeadlessHost host({320, 600}, 1, {});
    // The starting height of 10 fits no content, so a correct height later can only come from the
    // rows.
    auto table = std::make_shared<SelfSizedTableView>(CGRect{0, 0, 320, 10});
    // The nib is found by name, so the interface files must have been registered before this.
    table->registerNib("PlaylistPopoverCell", "PlaylistPopoverCell");
    auto rows = std::make_shared<Rows>();
    rows->names = {"Episode 1", "Episode 2"};
    table->dataSource = rows;
    auto header = UILabel::make();
    header->setText("Up next");
    auto footer = UILabel::make();
    footer->setText("Playlist end");
    auto stack = UIStackView::make({header, table, footer});
    stack->setAxis(UIStackView::Axis::vertical);
    stack->setFrame({0, 0, 320, 500});
    stack->setAlignment(UIStackView::Alignment::fill);
    host.window()->addSubview(stack);
    host.drain();
    // The height of a row is measured and not written as a number, so the checks below hold
    // whatever the font's line height is.
    double line = table->rectForRow({0, 0})->height(); // a one-line row
    EXPECT_GE(line, 44);
    // The stack is 500 high but the table takes only its two rows, because its intrinsic height is
    // the height of its content.
    EXPECT_DOUBLE_EQ(table->frame().height(), 2 * line);
    EXPECT_DOUBLE_EQ(table->frame().minY(), header->intrinsicContentSize().height);
    EXPECT_DOUBLE_EQ(table->frame().width(), 320); // the width is the stack's
    EXPECT_DOUBLE_EQ(table->intrinsicContentSize().height, 2 * line);
    // A negative width is UIKit's mark for no intrinsic size, which leaves the width to the stack.
    EXPECT_LT(table->intrinsicContentSize().width, 0);

    // A long name wraps onto two lines and its row grows; more rows grow the table.
    rows->names = {"Episode 1", "Episode 2 with a title long enough that it needs a second line to show",
                   "Episode 3"};
    // Changing the names alone does nothing; the table reads its data source again only on a
    // reload.
    table->reloadData();
    host.drain();
    // The second drain leaves room for the stack to follow a content size that may become known
    // only while the rows are being laid out.
    host.drain();
    EXPECT_GT(table->rectForRow({1, 0})->height(), line);
    EXPECT_DOUBLE_EQ(table->frame().height(), table->contentSize().height);
    // Three rows, one of them wrapped, must be higher than three single lines.
    EXPECT_GT(table->frame().height(), 3 * line);
    double footerWithThree = footer->frame().minY();
    EXPECT_DOUBLE_EQ(footerWithThree, table->frame().maxY());

    rows->names = {"Episode 1"};
    table->reloadData();
    host.drain();
    host.drain();
    // Shrinking is checked as well as growing: a table that kept its largest height would pass
    // everything above and fail here.
    EXPECT_DOUBLE_EQ(table->frame().height(), line);
    EXPECT_DOUBLE_EQ(footer->frame().minY(), header->intrinsicContentSize().height + line); // moved up
}

TEST(PlaylistPopoverCell, NibConnectsLabelAndCheckMark) {
    registerControlsInterfaceFiles();
    auto objects = UINib::instantiate("PlaylistPopoverCell");
    ASSERT_EQ(objects.size(), 1u);
    auto cell = std::dynamic_pointer_cast<PlaylistPopoverCell>(objects.front());
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->contentLabel.lock(), nullptr);
    ASSERT_NE(cell->checkMarkImgView.lock(), nullptr);
    EXPECT_NE(cell->checkMarkImgView.lock()->image(), nullptr);
    // The label must sit inside the cell's own view tree; a connected outlet alone would not make
    // it appear in the row.
    EXPECT_TRUE(cell->contentLabel.lock()->isDescendant(cell.get()));
}

// Builds a new row from its nib. Gives null when the nib yields nothing or its first object has
// another type, so each test asserts the result before using it.
std::shared_ptr<EditInfoTVEpisodeCell> episodeRow() {
    registerControlsInterfaceFiles();
    auto objects = UINib::instantiate("EditInfoTVEpisodeCell");
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<EditInfoTVEpisodeCell>(objects.front());
}

TEST(EditInfoTVEpisodeCell, AwakeStylesTheRow) {
    auto row = episodeRow();
    ASSERT_NE(row, nullptr);
    // These values are set when the nib is loaded, before any layout has run.
    EXPECT_DOUBLE_EQ(row->posterImgView.lock()->layer().cornerRadius, 4);
    EXPECT_TRUE(row->seasonPopupBtn.lock()->showsMenuAsPrimaryAction);
    EXPECT_TRUE(row->episodePopupBtn.lock()->showsMenuAsPrimaryAction);
    // A reference, not a copy, so the border colour read after the layout below is the current
    // one.
    auto& bg = row->bgView.lock()->layer();
    EXPECT_DOUBLE_EQ(bg.cornerRadius, 10);
    EXPECT_DOUBLE_EQ(bg.borderWidth, 1);
    // The light grey border shows only until the first layout applies the selection look.
    EXPECT_EQ(bg.borderColor, UIColor(229.0 / 255, 229.0 / 255, 229.0 / 255, 1));
    row->layoutIfNeeded();
    EXPECT_EQ(bg.borderColor, *UIColor::named("EditInfoCellBorderColor"));
}

TEST(EditInfoTVEpisodeCell, SelectionLookAppliesAtOnceAndAtLayout) {
    struct Case {
        bool selection;
        UIColor border;
        const char* mark;
    } cases[] = {
        {true, kGreen, "ios_editinfo_selected"},
        {false, *UIColor::named("EditInfoCellBorderColor"), "ios_editinfo_select"},
    };
    for (const Case& c : cases) {
        auto row = episodeRow();
        ASSERT_NE(row, nullptr);
        row->setSelection(c.selection); // not laid out yet: at once
        EXPECT_EQ(row->bgView.lock()->layer().borderColor, c.border);
        // Both sides are image pointers, so this needs named to return the same object each time
        // it is asked for a name.
        EXPECT_EQ(row->selectImgView.lock()->image(), UIImage::named(c.mark));
        // Black is a marker: without it, the next check would pass even if layout never applied
        // the look again.
        row->bgView.lock()->layer().borderColor = UIColor::black();
        row->setNeedsLayout();
        row->layoutIfNeeded(); // and again at the next layout
        EXPECT_EQ(row->bgView.lock()->layer().borderColor, c.border);
        // The table's own selection is not what the row shows.
        row->setSelected(!c.selection, false);
        // setSelected gets the opposite value, so a row that took its look from the table's
        // selection would show the wrong border here.
        row->setNeedsLayout();
        row->layoutIfNeeded();
        EXPECT_EQ(row->bgView.lock()->layer().borderColor, c.border);
    }
}

TEST(EditInfoTVEpisodeCell, ConfirmButtonCallsTheActionWhenSet) {
    HeadlessHost host({375, 300}, 1, {});
    auto row = episodeRow();
    ASSERT_NE(row, nullptr);
    // The row gets the height it asks for at 375 wide, so that the button lies inside the row's
    // bounds and can be hit.
    row->setFrame({0, 0, 375, row->sizeThatFits({375, 0}).height});
    host.window()->addSubview(row);
    host.drain();
    auto pick = row->pickView.lock();
    ASSERT_NE(pick, nullptr);
    // The button is found by its place as the last arranged subview, so adding a view after it in
    // the nib would make this test tap the wrong one.
    auto confirm = pick->arrangedSubviews().back();
    // The action is still unset, so the button's handler has to check for that before it calls.
    host.tap(*confirm); // no action: nothing happens
    int calls = 0;
    row->confirmAction = [&] { ++calls; };
    host.tap(*confirm);
    // Exactly one call: the earlier tap is not kept and delivered once an action exists.
    EXPECT_EQ(calls, 1);
}

} // namespace
