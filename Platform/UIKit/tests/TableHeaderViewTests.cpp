// Section header views from a nib: dequeued by identifier, laid out in the header space over
// the title, kept by their section across passes and reused once a section no longer asks.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Counts runs of the nib's builder block, so a test can tell a reused header from a newly built
// one: a dequeue served by a spare view leaves it unchanged. It is never reset, so the exact
// totals expected below hold only while a single test adds to it.
int built = 0;

// Serves as both data source and delegate. Tests change its fields between passes and then call
// reloadData so that the table asks again.
struct Sections : UITableViewDataSource, UITableViewDelegate {
    int sections = 3;
    std::set<int> withView{0, 1, 2};
    int numberOfSections(UITableView&) override { return sections; }
    int numberOfRowsInSection(UITableView&, int) override { return 2; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, int s) override { return "title " + std::to_string(s); }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 36; }
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 50; }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView& table, int s) override {
        // Null makes the table fall back to the title, which is supplied for every section whether
        // or not it has a view.
        if (!withView.count(s)) return nullptr;
        auto view = table.dequeueReusableHeaderFooterView("Header");
        // A reused view still carries the text of its previous section, so the text is set on
        // every dequeue. The label must be the view's first subview, as the nib block builds it.
        if (auto label = view ? std::dynamic_pointer_cast<UILabel>(view->subviews().front()) : nullptr)
            label->setText("view " + std::to_string(s));
        return view;
    }
};

std::string textOf(const std::shared_ptr<UIView>& view) {
    auto label = view ? std::dynamic_pointer_cast<UILabel>(view->subviews().front()) : nullptr;
    return label ? label->text() : "";
}

TEST(TableHeaderViews, NibHeadersTakeTheHeaderSpaceAndAreReused) {
    UINib::registerNib("TableHeaderViewTestsHeader", [] {
        ++built;
        auto view = UIView::make({0, 0, 100, 36});
        view->addSubview(UILabel::make());
        return std::vector<std::shared_ptr<UIView>>{view};
    });
    HeadlessHost host;
    auto screen = std::make_shared<UIViewController>();
    host.setRoot(screen);
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 390, 700});
    auto sections = std::make_shared<Sections>();
    table->dataSource = sections;
    table->delegate = sections;
    // Registered before the first layout, since that pass asks for the headers and they are
    // dequeued under this identifier.
    table->registerHeaderFooterNib("TableHeaderViewTestsHeader", "Header");
    screen->view()->addSubview(table);
    table->layoutIfNeeded();

    for (int s = 0; s < 3; ++s) {
        auto view = table->headerView(s);
        ASSERT_TRUE(view) << s;
        EXPECT_EQ(view->superview(), table.get());
        // Each section takes 36 for its header plus two rows of 50, so headers start at 0, 136 and
        // 272, all within the 700-point table.
        EXPECT_EQ(view->frame(), (CGRect{0, s * (36.0 + 100), 390, 36})) << s;
        EXPECT_EQ(textOf(view), "view " + std::to_string(s));
        EXPECT_FALSE(table->headerLabel(s)) << "the view wins over the title";
    }
    EXPECT_EQ(built, 3);
    // Later passes hand each section a view again without building more.
    const auto first = table->headerView(0);
    table->setNeedsLayout();
    table->layoutIfNeeded();
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(built, 3);
    EXPECT_TRUE(table->headerView(0));

    // A section that stops asking shows its title; its view leaves the table and serves the
    // next section that asks.
    sections->withView = {0, 1};
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_FALSE(table->headerView(2));
    ASSERT_TRUE(table->headerLabel(2));
    EXPECT_EQ(table->headerLabel(2)->text(), "title 2");
    // Compares by identity: two sections sharing one view would give 1, and a view added twice
    // would give more than 2.
    int shown = 0;
    for (const auto& v : table->subviews())
        if (v == table->headerView(0) || v == table->headerView(1)) ++shown;
    EXPECT_EQ(shown, 2);
    sections->sections = 4;
    sections->withView = {0, 1, 2, 3};
    table->reloadData();
    table->layoutIfNeeded();
    // Sections 2 and 3 both ask for a view now. One takes the spare that section 2 gave up, the
    // other runs the nib block, taking the count from 3 to 4.
    EXPECT_EQ(built, 4) << "one spare reused, one more built";
    EXPECT_EQ(textOf(table->headerView(3)), "view 3");
    EXPECT_FALSE(table->dequeueReusableHeaderFooterView("unknown"));
}

} // namespace
