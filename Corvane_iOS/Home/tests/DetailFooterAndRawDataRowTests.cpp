// The detail page's footer (shows what its owner sets last) and the match editor's raw-data
// row (drawn from its selection flag, never from the table's own selection).
#include "Corvane_iOS/Home/EditInfoUseRawDataCell.h"
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"
#include "Corvane_iOS/Home/tests/HomeViewsTestSupport.h"
#include "Platform/UIKit/UITableView.h"

namespace {

class DetailFooter : public HomeViewsTest {
protected:
    void SetUp() override {
        HomeViewsTest::SetUp();
        // The tests load their views from interface files, so these must be registered before a
        // test body runs.
        registerLibraryViewInterfaceFiles();
    }
};
using RawDataRow = DetailFooter;

TEST_F(DetailFooter, AReusedFooterShowsOnlyWhatItsOwnerSetLast) {
    auto footer = load<MediaDetailBottomInfoView>({0, 0, 375, 64});
    ASSERT_TRUE(footer);
    auto name = footer->fileNameLabel.lock();
    auto detail = footer->detailInfoLabel.lock();
    ASSERT_TRUE(name && detail);
    EXPECT_EQ(name->superview(), footer.get());
    EXPECT_EQ(detail->superview(), footer.get());

    const std::string longName(400, 'n');
    name->setText(longName);
    detail->setText("1080P · H.264 · 2.1 GB");
    // Measured while the 400-character name is still set; the same footer is measured again below
    // with a short name, and the two heights are compared.
    const double tall = footer->sizeThatFits({375, 0}).height;
    name->setText("Heat.2160p.mkv");
    detail->setText("4K");
    // The labels were changed after the footer was laid out, so a fresh pass is forced before
    // their frames are read.
    footer->setNeedsLayout();
    footer->layoutIfNeeded();
    EXPECT_EQ(name->text(), "Heat.2160p.mkv");
    EXPECT_EQ(detail->text(), "4K");
    // A long name wraps and the footer grows with it; the lines never overlap.
    EXPECT_GT(tall, footer->sizeThatFits({375, 0}).height);
    EXPECT_GE(detail->frame().minY(), name->frame().maxY());
    EXPECT_GT(name->frame().height(), 0);
}

TEST_F(RawDataRow, TheLookFollowsTheSelectionFlagOnly) {
    auto cell = load<EditInfoUseRawDataCell>({0, 0, 375, 64});
    ASSERT_TRUE(cell);
    auto bg = cell->bgView.lock();
    auto mark = cell->selectImgView.lock();
    ASSERT_TRUE(bg && mark);
    EXPECT_FALSE(cell->selection());
    EXPECT_EQ(bg->layer().cornerRadius, 10);
    EXPECT_EQ(bg->layer().borderWidth, 1);
    const UIColor green(0, 198.0 / 255.0, 123.0 / 255.0, 1);
    ASSERT_TRUE(UIColor::named("EditInfoCellBorderColor"));
    const UIColor off = *UIColor::named("EditInfoCellBorderColor");
    // The two border colours must differ, or the cases below could not tell a chosen row from an
    // unchosen one.
    ASSERT_NE(off, green);

    struct Case {
        bool selection;
        bool tableSelected;
        UIColor border;
        const char* image;
    };
    // The cases cover the four pairings of flag and table selection. The expected look changes
    // with the first value alone: {false, true} must look just like {false, false}.
    const Case cases[] = {
        {true, false, green, "ios_editinfo_selected"},
        {true, true, green, "ios_editinfo_selected"},
        {false, true, off, "ios_editinfo_select"},
        {false, false, off, "ios_editinfo_select"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection << " " << c.tableSelected);
        // The table's selection comes last on purpose. If setSelected repainted the row from its
        // own argument, the first case would lose its green border and the third would gain one.
        cell->setSelection(c.selection);
        cell->updateSelectionAppearance();
        cell->setSelected(c.tableSelected, false);
        EXPECT_EQ(bg->layer().borderColor, c.border);
        EXPECT_EQ(mark->image(), UIImage::named(c.image));
    }

    // Without an explicit update, the next layout pass applies the flag.
    cell->setSelection(true);
    // The last case of the loop left the off colour and image in place, so the green checked below
    // cannot be left over from an earlier case.
    cell->layoutIfNeeded();
    EXPECT_EQ(bg->layer().borderColor, green);
    EXPECT_EQ(mark->image(), UIImage::named("ios_editinfo_selected"));
}

// Selecting the row in a real table (a tap) leaves its look as the flag says.
class RawDataSource : public UITableViewDataSource, public UITableViewDelegate {
public:
    int numberOfRowsInSection(UITableView&, int) override { return 1; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath&) override {
        auto cell = std::dynamic_pointer_cast<EditInfoUseRawDataCell>(table.dequeueReusableCell("EditInfoUseRawDataCell"));
        if (!cell) return nullptr;
        // The flag is handed over on each dequeue, because a reused cell still carries the flag of
        // the row it showed before.
        cell->setSelection(chosen);
        cell->updateSelectionAppearance();
        return cell;
    }
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 64; }
    void didSelectRowAt(UITableView&, const IndexPath&) override { ++selections; }
    bool chosen = false;
    int selections = 0;
};

TEST_F(RawDataRow, ATapThatSelectsTheTableRowDoesNotChangeItsLook) {
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 375, 400});
    auto source = std::make_shared<RawDataSource>();
    table->dataSource = source;
    table->delegate = source;
    table->registerNib("EditInfoUseRawDataCell", "EditInfoUseRawDataCell");
    screen->view()->addSubview(table);
    // The layout pass makes the table ask its source for the row; without it cellForRow below
    // would have no cell to give.
    table->layoutIfNeeded();
    host.drain();
    auto cell = std::dynamic_pointer_cast<EditInfoUseRawDataCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(host.tap(*cell));
    host.drain();
    // Shows that the tap did reach the table as a selection. Without this count, an unchanged look
    // could also mean that nothing was tapped.
    EXPECT_EQ(source->selections, 1);
    // The source's chosen flag is still false, so the row keeps its off look although the table
    // has selected it.
    EXPECT_EQ(cell->bgView.lock()->layer().borderColor, *UIColor::named("EditInfoCellBorderColor"));
    EXPECT_EQ(cell->selectImgView.lock()->image(), UIImage::named("ios_editinfo_select"));
}

} // namespace
