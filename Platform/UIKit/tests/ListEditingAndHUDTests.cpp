// Edit-mode selection in tables, user selection in grids, the empty state's button, the bar
// items of a navigation controller's toolbar, and the progress HUD called from other threads.
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// One object serves as data source and delegate for both the table and the grid tests, and logs
// each selection callback to calls in the order it arrives. The tests compare that log, so they
// check which callbacks were sent as well as which rows end up selected. Changing count takes
// effect when the view is reloaded.
struct Rows : UITableViewDataSource,
              UITableViewDelegate,
              UICollectionViewDataSource,
              UICollectionViewDelegate {
    int count = 3;
    std::vector<std::string> calls;
    int numberOfRowsInSection(UITableView&, int) override { return count; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
    void didSelectRowAt(UITableView&, const IndexPath& i) override {
        calls.push_back("select " + std::to_string(i.row()));
    }
    void didDeselectRowAt(UITableView&, const IndexPath& i) override {
        calls.push_back("deselect " + std::to_string(i.row()));
    }
    int numberOfItemsInSection(UICollectionView&, int) override { return count; }
    // Dequeues by the identifier "cell", so a test must register a class under that name before
    // the grid first loads.
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& view, const IndexPath& i) override {
        return view.dequeueReusableCell("cell", i);
    }
    void didSelectItemAt(UICollectionView&, const IndexPath& i) override {
        calls.push_back("select " + std::to_string(i.item));
    }
    void didDeselectItemAt(UICollectionView&, const IndexPath& i) override {
        calls.push_back("deselect " + std::to_string(i.item));
    }
};

// Rows are 44 high, so a tap at y 22 hits the middle of row 0 and one at y 66 the middle of row 1.
// The same two taps run before and during edit mode, and only the mode differs.
TEST(UITableViewEditing, TapsToggleAMultipleSelectionOnlyWhileEditing) {
    HeadlessHost host({300, 400}, 1, {});
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 400});
    table->rowHeight = 44;
    table->dataSource = rows;
    table->delegate = rows;
    table->allowsMultipleSelectionDuringEditing = true;
    host.window()->addSubview(table);
    host.drain();
    host.tap({150, 22});
    host.tap({150, 66});
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 1u); // single selection outside edit mode
    table->setEditing(true, false);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty()); // entering clears it
    host.tap({150, 22});
    host.tap({150, 66});
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 2u);
    host.tap({150, 22});
    // IndexPath takes the row first and the section second, so this is row 1 of section 0.
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{IndexPath(1, 0)});
    // The log pins the silent changes too: neither the replacement of row 0 by row 1 outside edit
    // mode nor the clearing on entry adds a "deselect" line. Only the tap that toggles row 0 off
    // does.
    EXPECT_EQ(rows->calls,
              (std::vector<std::string>{"select 0", "select 1", "select 0", "select 1", "deselect 0"}));
}

TEST(UICollectionViewSelection, AUserTapSelectsAndWithMultipleSelectionTogglesAndTheEmptyStateShows) {
    HeadlessHost host({300, 400}, 1, {});
    auto rows = std::make_shared<Rows>();
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    auto grid = std::make_shared<UICollectionView>(CGRect{0, 0, 300, 400}, layout);
    grid->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "cell");
    grid->dataSource = rows;
    grid->delegate = rows;
    auto empty = EmptyStateView::make();
    grid->setEmptyStateView(empty);
    host.window()->addSubview(grid);
    host.drain();
    EXPECT_FALSE(grid->isShowingEmptyState());
    // With single selection the second call replaces the first, leaving item 1 alone.
    grid->selectItemByUser(IndexPath(0, 0));
    grid->selectItemByUser(IndexPath(1, 0));
    EXPECT_EQ(grid->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(1, 0)});
    // Item 1 stays selected when the mode changes. Picking item 2 then adds to it, and picking
    // item 1 again takes it away, which leaves item 2 and a last logged call of "deselect 1".
    grid->allowsMultipleSelection = true;
    grid->selectItemByUser(IndexPath(2, 0));
    grid->selectItemByUser(IndexPath(1, 0));
    EXPECT_EQ(grid->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(2, 0)});
    EXPECT_EQ(rows->calls.back(), "deselect 1");

    // The new count has to be followed by a reload and a drain before the grid shows its empty
    // state, which also switches scrolling off.
    rows->count = 0;
    grid->reloadData();
    host.drain();
    EXPECT_TRUE(grid->isShowingEmptyState());
    EXPECT_FALSE(grid->isScrollEnabled);
}

TEST(EmptyStateView, OnlyItsButtonTakesTouchesAndItsClosureFillsItAgain) {
    HeadlessHost host({300, 400}, 1, {});
    auto empty = EmptyStateView::make();
    empty->setFrame({0, 0, 300, 400});
    host.window()->addSubview(empty);
    int filled = 0, taps = 0;
    // Runs on each reload(). The first run passes no title, which hides the button, and the second
    // passes "Again", which shows it.
    empty->configure = [&](EmptyStateView& view) {
        ++filled;
        view.titleLabel()->setText("Empty");
        view.setButton(filled > 1 ? std::optional<std::string>("Again") : std::nullopt,
                       UIFont::systemFont(14), UIColor::white(), std::nullopt);
    };
    empty->onButtonTap = [&](EmptyStateView&) { ++taps; };
    empty->reload();
    host.drain();
    EXPECT_TRUE(empty->button()->isHidden());
    EXPECT_FALSE(empty->hitTest({150, 200}, nullptr)); // passes touches to what is behind
    empty->reload();
    host.drain();
    // Asserted rather than expected, since the tap below needs a visible button.
    ASSERT_FALSE(empty->button()->isHidden());
    EXPECT_TRUE(host.tap(*empty->button()));
    EXPECT_EQ(taps, 1);
    // Two runs for two reload() calls: neither the drains nor the tap ran the closure.
    EXPECT_EQ(filled, 2);
}

TEST(UINavigationToolbar, ShowsTheTopControllersItemsOnlyWhenAskedFor) {
    HeadlessHost host;
    auto screen = UIViewController::make();
    int actions = 0;
    // The flexible space sits between the two real items, so Done is third in this list but second
    // among the toolbar's views.
    screen->toolbarItems = {UIBarButtonItem::make(std::string("One"), nullptr, nullptr),
                            UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                            UIBarButtonItem::make(UIBarButtonItem::SystemItem::done, [&] { ++actions; })};
    auto navigation = std::make_shared<UINavigationController>(screen);
    host.setRoot(navigation);
    host.drain();
    // Having items is not enough: the toolbar stays hidden until setToolbarHidden(false, ...) is
    // called.
    EXPECT_TRUE(navigation->toolbar()->isHidden());
    navigation->setToolbarHidden(false, false);
    host.drain();
    ASSERT_FALSE(navigation->toolbar()->isHidden());
    // Stops the test here if the count differs, because the next line indexes subview 1.
    ASSERT_EQ(navigation->toolbar()->subviews().size(), 2u); // the space takes no view
    auto done = std::dynamic_pointer_cast<UIButton>(navigation->toolbar()->subviews()[1]);
    ASSERT_TRUE(done);
    EXPECT_TRUE(host.tap(*done));
    EXPECT_EQ(actions, 1);
}

TEST(ProgressHUD, CallsFromAnyThreadShowOnTheMainQueueInCallOrder) {
    HeadlessHost host;
    // The count belongs to the class and may already have been raised by other tests, so only the
    // difference is checked.
    const int before = ProgressHUD::showCount();
    // Joining the thread before reading the count makes sure that all three calls have been made.
    std::thread([] {
        ProgressHUD::show();
        ProgressHUD::dismiss();
        ProgressHUD::showProgress(0.25);
    }).join();
    // The count rises at the call itself, before the main queue is drained: show and showProgress
    // add one each, dismiss adds none.
    EXPECT_EQ(ProgressHUD::showCount(), before + 2);
    host.drain();
    // Call order decides this result. Had dismiss run last, the form would be none, and had show
    // run last, it would not be the fraction.
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::fraction);
    EXPECT_DOUBLE_EQ(ProgressHUD::currentFraction(), 0.25);
    ProgressHUD::showError("Nope");
    host.drain();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::error);
    EXPECT_EQ(ProgressHUD::currentText(), "Nope");
    host.advance(2); // a mark goes away by itself
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);
}

// A mark's words are shown whole, on one line where the card can widen enough and wrapped onto
// more lines past that, the card inside the window; "Added to downloads" was cut to its
// fixed width.
TEST(ProgressHUD, AMarksWordsAreShownWhole) {
    // The lengths run from a few words to a full sentence, and each is tried in a wide and a
    // narrow window, to exercise both the widening and the wrapping of the card.
    const std::string texts[] = {"Added to downloads", "3 files could not be added to downloads.",
                                 "The share refused the folder: the account has no right to write there"};
    for (CGSize size : {CGSize{1280, 800}, CGSize{320, 568}}) {
        HeadlessHost host(size, 1, {});
        for (const auto& text : texts) {
            SCOPED_TRACE(text + " in a window " + std::to_string(int(size.width)) + " wide");
            ProgressHUD::showSuccess(text);
            host.drain();
            auto window = UIApplication::shared().keyWindow();
            ASSERT_TRUE(window);
            std::shared_ptr<UILabel> label;
            std::shared_ptr<UIView> card;
            // Looks exactly two levels down, for a label that is a direct child of a card that is
            // a direct child of the window. Matching on the text picks out the mark's label, and
            // its parent is taken as the card.
            for (const auto& view : window->subviews())
                for (const auto& inner : view->subviews())
                    if (auto l = std::dynamic_pointer_cast<UILabel>(inner); l && l->text() == text) {
                        label = l;
                        card = view;
                    }
            ASSERT_TRUE(label) << "the card shows the words";
            // A separate label with the same font does the measuring, so the one on screen keeps
            // its own settings. A zero width asks for the text's natural width on one line.
            auto measure = UILabel::make();
            measure->setFont(label->font());
            measure->setText(text);
            const double oneLine = measure->sizeThatFits({0, 0}).width;
            // Zero lines means no limit, so the height measured next is that of the whole text
            // wrapped at the shown label's width.
            measure->setNumberOfLines(0);
            const double wrapped = measure->sizeThatFits({label->bounds().width(), 0}).height;
            const bool onOneLine = oneLine <= label->bounds().width();
            // Either the text fits on one line, or the label must both allow unlimited lines and
            // be tall enough for the wrapped text. Height alone would not do, as a label limited
            // to one line would still cut the words.
            EXPECT_TRUE(onOneLine || (label->numberOfLines() == 0 && wrapped <= label->bounds().height()))
                << "the label is " << label->bounds().width() << "x" << label->bounds().height() << ", one line of it "
                << oneLine << " wide, wrapped " << wrapped << " high";
            // Converting to nullptr gives window coordinates. The label's frame is already in the
            // card's coordinates, so it is compared with the card's bounds directly.
            const CGRect box = card->convert(card->bounds(), nullptr);
            EXPECT_TRUE(box.minX() >= 0 && box.maxX() <= size.width) << "the card lies inside the window";
            EXPECT_LE(label->frame().maxX(), card->bounds().width());
            EXPECT_LE(label->frame().maxY(), card->bounds().height());
            // Takes the card down before the next text, so each round starts without one.
            ProgressHUD::dismiss();
            host.drain();
        }
    }
}

} // namespace
