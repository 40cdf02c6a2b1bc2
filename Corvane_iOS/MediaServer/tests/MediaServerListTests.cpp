// The server list: its sections and rows, the bar menu and display mode, the row menus (move to
// top, edit, delete), reordering, and opening a server.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBarController.h"

namespace {

using MediaServerList = MediaServerScreenTest;

// With nothing stored the add section is section 0; once a server exists, the saved servers take
// section 0 and the add rows move to section 1. Tests that address an add row have to use the
// index that fits their store.
TEST_F(MediaServerList, WithoutServersOnlyTheAddSectionAndNoSearch) {
    show();
    ASSERT_EQ(list->groups.size(), 1u);
    EXPECT_EQ(list->groups[0].name, localized("MediaServerGroup.Title.Add"));
    auto& table = *list->listTableView;
    ASSERT_EQ(list->numberOfSections(table), 1);
    ASSERT_EQ(list->numberOfRowsInSection(table, 0), 4);
    // These are the fixed suffixes of the accessibility identifiers, not localized titles, so row
    // 3 must read mediaserver.add.FNOS in any language. Their order is also the order of the rows.
    const std::vector<std::string> kinds{"Emby", "Jellyfin", "Plex", "FNOS"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(list->heightForRowAt(table, IndexPath(row, 0)), 50);
        auto c = cell(row, 0);
        ASSERT_TRUE(c) << row;
        EXPECT_EQ(c->accessibilityIdentifier, "mediaserver.add." + kinds[size_t(row)]);
        // Add rows use the same cell class as saved servers, so the parts that only make sense for
        // a saved server, its menu button and its address line, have to be hidden on them.
        EXPECT_TRUE(c->editBtn.lock()->isHidden());
        EXPECT_TRUE(c->serverDetailLabel.lock()->isHidden());
        EXPECT_EQ(c->iconWidthConstraint->constant(), 20);
    }
    auto header = std::dynamic_pointer_cast<MediaServerHeaderView>(table.headerView(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->headerLabel.lock()->text(), localized("MediaServerGroup.Title.Add"));
    EXPECT_EQ(header->frame().height(), 36);
    // The search button stays in the bar when there is nothing to search: it is disabled and its
    // tint is made clear. Both are checked, because a clear but enabled button would still take
    // taps.
    EXPECT_FALSE(list->searchBarBtnItem->isEnabled);
    EXPECT_EQ(list->searchBarBtnItem->tintColor, UIColor::clear());
    // The snapshot call returns a value when it fails, so an empty result means the image was
    // written.
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-list-empty")).has_value());
}

TEST_F(MediaServerList, ServerRowsShowTheirAddressAndTheDisplayModeSwitchesThem) {
    addServer(MediaServerType::Emby, "Den", "127.0.0.5", 8096);
    addPlex("Attic", "srv-attic");
    show();
    ASSERT_EQ(list->groups.size(), 2u);
    EXPECT_EQ(list->groups[0].name, localized("MediaServerGroup.Title.Added"));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Den", "Attic"}));
    // The headers are views made by the table's layout, so the layout has to run before they are
    // looked up, even though the groups themselves are already filled.
    settle();
    for (int section = 0; section < 2; ++section) {
        auto header = std::dynamic_pointer_cast<MediaServerHeaderView>(list->listTableView->headerView(section));
        ASSERT_TRUE(header) << section;
        EXPECT_EQ(header->headerLabel.lock()->text(), list->groups[size_t(section)].name);
    }
    EXPECT_TRUE(list->searchBarBtnItem->isEnabled);
    auto den = cell(0, 0), attic = cell(1, 0);
    ASSERT_TRUE(den && attic);
    EXPECT_EQ(list->heightForRowAt(*list->listTableView, IndexPath(0, 0)), 60);
    // The line is built from the type's title, the scheme, the host and the port. The path /emby
    // that addServer stores does not appear in it.
    EXPECT_EQ(den->serverDetailLabel.lock()->text(), localized("MediaServerType.Title.Emby") + " - http://127.0.0.5:8096");
    // addPlex stores no host or port, so the type's title stands alone, without the dash.
    EXPECT_EQ(attic->serverDetailLabel.lock()->text(), localized("MediaServerType.Title.Plex"));
    EXPECT_FALSE(den->editBtn.lock()->isHidden());
    // The row menus: no edit for Plex.
    EXPECT_EQ(titles(*den->editBtn.lock()->menu),
              (std::vector<std::string>{localized("MediaServer.MoveToTop"), localized("FileSource.Edit"),
                                        localized("FileSource.Delete")}));
    EXPECT_EQ(titles(*attic->editBtn.lock()->menu),
              (std::vector<std::string>{localized("MediaServer.MoveToTop"), localized("FileSource.Delete")}));
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-list-detailed")).has_value());

    // The bar menu: the four kinds, then the mode not in force, then the order screen.
    auto menu = barMenu();
    ASSERT_TRUE(menu);
    // The titles are collected through the submenu as well, which is why the four kinds come first
    // although they are not direct rows of the menu. Brief is offered because detailed is in force
    // when no mode has been stored.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{
                                 localized("MediaServerType.Title.Emby"), localized("MediaServerType.Title.Jellyfin"),
                                 localized("MediaServerType.Title.Plex"), localized("MediaServerType.Title.fnOS"),
                                 localized("MediaServer.Display.Brief"), localized("MediaServer.List.Sort")}));
    // The kinds open from the add submenu, the menu's first row.
    ASSERT_EQ(menu->submenus.size(), 1u);
    EXPECT_EQ(menu->submenus[0]->title, localized("MediaServer.Menu.Add"));
    EXPECT_TRUE(menu->submenus[0]->image);
    EXPECT_EQ(menu->submenus[0]->children.size(), 4u);
    // The display mode and the order screen are plain rows of the menu, not a nested inline group.
    EXPECT_TRUE(menu->inlineMenus.empty());
    // The menu has to be presented in the window before its submenu can be opened for the picture.
    // The actions performed further down are called on the menu object and do not need it on
    // screen.
    auto shown = UIMenuView::present(menu, *host->window(), {300, 90});
    ASSERT_TRUE(shown->openSubmenu(localized("MediaServer.Menu.Add")));
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-list-add-menu")).has_value());
    shown->dismiss();
    action(*menu, localized("MediaServer.Display.Brief"))->perform();
    settle();
    // The fallback passed here is true, so a missing value would read as true. Reading false
    // therefore proves that the action stored the mode.
    EXPECT_FALSE(CXDefaults::boolForKey("showMediaServerDetailInfo", true));
    EXPECT_TRUE(cell(0, 0)->serverDetailLabel.lock()->isHidden());
    EXPECT_TRUE(cell(1, 0)->serverDetailLabel.lock()->isHidden());
    // The menu is fetched again since the one held above was built for the old mode and still
    // offers Brief.
    auto again = barMenu();
    ASSERT_TRUE(again);
    EXPECT_TRUE(action(*again, localized("MediaServer.Display.Detailed")));
    EXPECT_FALSE(action(*again, localized("MediaServer.Display.Brief")));
    EXPECT_EQ(action(*again, localized("MediaServer.Display.Detailed"))->imageName, "list.bullet.rectangle");
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-list-brief")).has_value());
}

// A server names itself: an override in its name must not reorder the rows' other texts.
TEST_F(MediaServerList, AServersNameWithBidiControlsIsShownIsolated) {
    addServer(MediaServerType::Emby, "Den\u202Eevil", "127.0.0.5", 8096);
    addServer(MediaServerType::Jellyfin, "Attic", "127.0.0.6", 8096);
    show();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Den\u202Eevil", "Attic"})) << "the stored names stay";
    auto den = cell(0, 0), attic = cell(1, 0);
    ASSERT_TRUE(den && attic);
    // The label wraps the name in U+2068 (first strong isolate) and U+2069 (pop directional
    // isolate), which keeps the override's effect inside the name. The name in the list's groups
    // has no such wrapping, as checked above.
    EXPECT_EQ(den->serverNameLabel.lock()->text(), "\u2068Den\u202Eevil\u2069");
    // A name without direction controls is shown as it is, with no isolates added.
    EXPECT_EQ(attic->serverNameLabel.lock()->text(), "Attic");
}

TEST_F(MediaServerList, DeleteAsksThenRemovesTheServer) {
    auto den = addServer(MediaServerType::Emby, "Den", "127.0.0.5", 8096);
    addServer(MediaServerType::Jellyfin, "Loft", "127.0.0.6", 8096);
    show();
    auto row = cell(0, 0);
    ASSERT_TRUE(row);
    action(*row->editBtn.lock()->menu, localized("FileSource.Delete"))->perform();
    ASSERT_TRUE(alertShows("MediaServer.Delete.Msg"));
    EXPECT_EQ(stored().size(), 2u) << "nothing is removed before the confirmation";
    // The handler is called directly in place of a tap on the alert's confirm button.
    CXAlert::shared()->confirmHandler();
    // Deleting does not renumber: Den had sequence 0 and Loft 1, and Loft keeps its 1. Gaps in the
    // sequence are therefore normal, and only the relative order counts.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Loft@1"}));
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"Loft"}; }));
    // The lookup itself succeeds and holds an empty optional, which is how an unknown id is
    // reported.
    EXPECT_FALSE(LocalDBManager::shared().fetchMediaServer(den.id).value());
}

// The servers start as A@0, B@1, C@2. Moving C up gives it 0 and shifts the other two by one, so a
// change to one record alone would not be enough.
TEST_F(MediaServerList, MoveToTopRenumbersEveryServer) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    addServer(MediaServerType::Emby, "B", "127.0.0.2", 8096);
    addServer(MediaServerType::Emby, "C", "127.0.0.3", 8096);
    show();
    auto last = cell(2, 0);
    ASSERT_TRUE(last);
    action(*last->editBtn.lock()->menu, localized("MediaServer.MoveToTop"))->perform();
    // The store is read straight after the action, with no settling in between, so the order must
    // be saved before perform returns. The list on screen follows later, hence the wait on the
    // next line.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"C@0", "A@1", "B@2"}));
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"C", "A", "B"}; }));
}

// A menu chosen after the list was reloaded acts on the server its row showed, not on the
// server now at that row; a server that is gone is left alone.
TEST_F(MediaServerList, AMenuChosenAfterAReloadActsOnItsOwnServer) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    auto b = addServer(MediaServerType::Emby, "B", "127.0.0.2", 8096);
    show();
    auto second = cell(1, 0);
    ASSERT_TRUE(second);
    // Both closures are copied out of the cell, so they stay what they were when the menu was
    // opened, whatever the reload binds to the cell afterwards.
    auto remove = second->deleteAction;
    auto move = second->moveAction;
    // Another step puts B first; the list follows, and row 1 is now A.
    MediaServerListVC::saveOrder({b.id, stored()[0].id});
    // The wait is needed for the test to mean anything: until the list has reloaded, row 1 is
    // still B, and acting by row or by server would give the same result.
    ASSERT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"B", "A"}; }));
    // B is already first, so moving it changes nothing. Had the closure gone by its row, A would
    // have moved up and the store would read A@0, B@1.
    move();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B@0", "A@1"}));
    remove();
    ASSERT_TRUE(alertShows("MediaServer.Delete.Msg"));
    CXAlert::shared()->confirmHandler();
    // A survives, although it sits at the row where the menu was opened. It keeps sequence 1, as
    // deletion leaves the other numbers alone.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A@1"}));
    // B is gone: its row's menu now does nothing.
    move();
    remove();
    // A still at 1 shows that the move did not run for the missing server, since a renumbering
    // would have brought A to 0.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A@1"}));
}

TEST_F(MediaServerList, EditOpensTheFormWithTheServer) {
    auto den = addServer(MediaServerType::FNOS, "Den", "127.0.0.5", 5666);
    show();
    action(*cell(0, 0)->editBtn.lock()->menu, localized("FileSource.Edit"))->perform();
    settle();
    auto form = std::dynamic_pointer_cast<MediaServerAddVC>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isEdit);
    EXPECT_EQ(form->type, MediaServerType::FNOS);
    ASSERT_TRUE(form->mediaServer);
    // The form is matched by id, which identifies the stored server even when names or addresses
    // are equal.
    EXPECT_EQ(form->mediaServer->id, den.id);
    EXPECT_TRUE(form->hidesBottomBarWhenPushed);
    // Popped without animation, so that the list is on top again at once for the second half.
    nav->popViewController(false);

    // An add row of the same kind opens the empty form.
    ASSERT_EQ(list->groups.size(), 2u);
    // With a saved server present the add rows are section 1, and row 0 there is Emby. The server
    // edited before was FNOS, so the type and the empty mediaServer also show that nothing carries
    // over from the earlier form.
    list->didSelectRowAt(*list->listTableView, IndexPath(0, 1));
    settle();
    auto add = std::dynamic_pointer_cast<MediaServerAddVC>(nav->topViewController());
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEdit);
    EXPECT_EQ(add->type, MediaServerType::Emby);
    EXPECT_FALSE(add->mediaServer);
}

// A drag saves the new order and only that: a name saved meanwhile by another step stays.
TEST_F(MediaServerList, DraggingReordersWithinTheServersOnly) {
    // The four servers get sequences 0 to 3 in the order they are added, which is the order the
    // rows show.
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    addServer(MediaServerType::Emby, "B", "127.0.0.2", 8096);
    addServer(MediaServerType::Emby, "C", "127.0.0.3", 8096);
    auto d = addServer(MediaServerType::Emby, "D", "127.0.0.4", 8096);
    show();
    auto& table = *list->listTableView;
    // Add rows neither start a drag nor take one.
    EXPECT_FALSE(list->canBeginDrag(IndexPath(0, 1)));
    EXPECT_TRUE(list->canBeginDrag(IndexPath(3, 0)));
    // A proposed target outside the server section is answered with the source path itself, so the
    // row goes back to where it came from: from row 1, over add row 2, the answer is row 1.
    EXPECT_EQ(list->targetIndexPathForMove(IndexPath(1, 0), IndexPath(2, 1)), IndexPath(1, 0));
    EXPECT_EQ(list->targetIndexPathForMove(IndexPath(0, 1), IndexPath(1, 1)), IndexPath(0, 1));
    // The moves are called directly here, past the target rule above, to show that moveRowAt
    // itself saves nothing when either end lies in the add section.
    list->moveRowAt(table, IndexPath(1, 0), IndexPath(0, 1));
    list->moveRowAt(table, IndexPath(0, 1), IndexPath(2, 1));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A@0", "B@1", "C@2", "D@3"}));

    // The rename goes to the store through a separate copy and not through the list, as another
    // screen would do it.
    auto renamed = *LocalDBManager::shared().fetchMediaServer(d.id).value();
    renamed.name = "D renamed";
    ASSERT_TRUE(LocalDBManager::shared().updateMediaServer(renamed, false));
    // The move may write sequences only. Writing back whole records from copies the list loaded
    // earlier could restore the old name D.
    list->moveRowAt(table, IndexPath(3, 0), IndexPath(0, 0));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"D renamed@0", "A@1", "B@2", "C@3"}));
    EXPECT_TRUE(waitFor([&] {
        return shownNames() == std::vector<std::string>{"D renamed", "A", "B", "C"};
    }));
}

// The same rules with the pointer: the table's drag session carries the server, and only a drop
// among the servers saves an order.
TEST_F(MediaServerList, APointerDragOfAServerRowSavesTheNewOrder) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    addServer(MediaServerType::Jellyfin, "B", "127.0.0.2", 8096);
    addServer(MediaServerType::FNOS, "C", "127.0.0.3", 8096);
    auto d = addServer(MediaServerType::Emby, "D", "127.0.0.4", 8096);
    show();
    auto& table = *list->listTableView;
    auto window = host->window();
    // Gives the window point 100 points in from the row's left edge and at its middle height,
    // shifted by dy. It reads the current layout, so the result is only good until the table
    // scrolls or reorders. The row must exist, as its rectangle is used without a check.
    auto at = [&](int row, int section, double dy = 0) {
        const CGRect r = *table.rectForRow(IndexPath(row, section));
        return table.convert(CGPoint{r.minX() + 100, r.midY() + dy}, window.get());
    };
    // Held over the add section: the session carries D, restricted to the app, and D would go
    // back to its place.
    const CGPoint start = at(3, 0), over = at(1, 1);
    // The touches are sent one by one instead of through the host's drag, because the session has
    // to be examined while the finger is still down.
    window->sendTouch(UITouch::Phase::began, start);
    // Twelve equal steps with the clock moved on after each; at step 12 the fraction is 1, so the
    // last move lands exactly on the add row.
    for (int step = 1; step <= 12; ++step) {
        window->sendTouch(UITouch::Phase::moved, {start.x, start.y + (over.y - start.y) * step / 12});
        host->advance(0.016);
    }
    auto session = table.activeDragSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->isRestrictedToDraggingApplication);
    ASSERT_EQ(session->items.size(), 1u);
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // payload fails the next assertion and does not abort the test.
    auto carried = std::any_cast<MediaServer>(&session->items[0]->localObject);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->id, d.id);
    table.layoutIfNeeded();
    // Over the add section the proposed target falls back to the source row, so releasing there
    // leaves all four sequences untouched.
    EXPECT_EQ(table.reorderTarget(), IndexPath(3, 0));
    window->sendTouch(UITouch::Phase::ended, over);
    settle();
    EXPECT_FALSE(table.activeDragSession());
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A@0", "B@1", "C@2", "D@3"}));

    // An add row starts no drag: the pointer scrolls, and nothing is saved.
    host->drag(at(0, 1), at(0, 0), 12);
    settle();
    EXPECT_FALSE(table.activeDragSession());
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A@0", "B@1", "C@2", "D@3"}));

    // Row 3 to row 0: every sequence renumbered from 0, and the list reloads in that order.
    table.setContentOffset({0, 0});
    // The previous gesture may have scrolled the table. The offset is put back and laid out first,
    // because the points for the next drag are taken from the current positions.
    settle();
    // Detailed rows are 60 high, so 20 above the middle of row 0 is 10 below its top edge. That is
    // in the upper half, and the drop lands before A.
    host->drag(at(3, 0), at(0, 0, -20), 16);
    settle();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"D@0", "A@1", "B@2", "C@3"}));
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"D", "A", "B", "C"}; }));
    // Reads the label in the cell, while shownNames reads the list's groups. A missing cell gives
    // an empty string, so the wait goes on until the table itself has caught up.
    auto shownAt = [&](int row) {
        auto c = cell(row, 0);
        return c ? c->serverNameLabel.lock()->text() : std::string();
    };
    EXPECT_TRUE(waitFor([&] { return shownAt(0) == "D" && shownAt(1) == "A"; })) << shownAt(0) << shownAt(1);
}

// The list reloaded under a held drag (another step saved a new order) puts another server at
// the drag's source row: the drop still moves the dragged server.
TEST_F(MediaServerList, ADropAfterAReloadMovesTheDraggedServer) {
    auto a = addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    auto b = addServer(MediaServerType::Emby, "B", "127.0.0.2", 8096);
    auto c = addServer(MediaServerType::Emby, "C", "127.0.0.3", 8096);
    auto d = addServer(MediaServerType::Emby, "D", "127.0.0.4", 8096);
    show();
    auto& table = *list->listTableView;
    auto window = host->window();
    // The rectangles are taken before the touch begins, while no row has been shifted by the drag.
    const CGRect source = *table.rectForRow(IndexPath(3, 0)), top = *table.rectForRow(IndexPath(0, 0));
    const CGPoint start = table.convert(CGPoint{source.minX() + 100, source.midY()}, window.get());
    const CGPoint end = table.convert(CGPoint{source.minX() + 100, top.minY() + 4}, window.get());
    window->sendTouch(UITouch::Phase::began, start);
    // Four moves of 5 points lift the row by 20, enough to start the drag but less than half of a
    // 60-point row.
    for (int step = 1; step <= 4; ++step) {
        window->sendTouch(UITouch::Phase::moved, {start.x, start.y - 5.0 * step});
        host->advance(0.016);
    }
    ASSERT_TRUE(table.activeDragSession());
    // D goes to row 2 and C to row 3, the row where the drag began. A drop that looked up its
    // server by the source row would now move C.
    MediaServerListVC::saveOrder({a.id, b.id, d.id, c.id});
    ASSERT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"A", "B", "D", "C"}; }));
    // Carries on from the 20 points already covered: the start of this stretch is start.y - 20,
    // and step 8 ends exactly at end.y.
    for (int step = 1; step <= 8; ++step) {
        window->sendTouch(UITouch::Phase::moved, {start.x, start.y - 20 + (end.y - start.y + 20) * step / 8});
        host->advance(0.016);
    }
    window->sendTouch(UITouch::Phase::ended, end);
    settle();
    // D is the server moved, ahead of the order saved during the drag, A, B, D, C. Going by row
    // would have given C@0, A@1, B@2, D@3.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"D@0", "A@1", "B@2", "C@3"}));
}

TEST_F(MediaServerList, ChoosingAServerStoresItAndPresentsItsTabBar) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    auto b = addServer(MediaServerType::Jellyfin, "B", "127.0.0.2", 8096);
    show();
    ASSERT_TRUE(host->tap(*cell(1, 0)));
    settle();
    // The choice is kept as the id's string form and is written by the time the tab bar is shown.
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), b.id.uuidString());
    auto tabs = std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController());
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(tabs->mediaServer);
    EXPECT_EQ(tabs->mediaServer->id, b.id);
    tabs->dismiss(false);
}

TEST_F(MediaServerList, TheOrderScreenSavesEachMove) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    addServer(MediaServerType::Emby, "B", "127.0.0.2", 8096);
    addPlex("C", "srv-c");
    show();
    action(*barMenu(), localized("MediaServer.List.Sort"))->perform();
    settle();
    auto sort = std::dynamic_pointer_cast<MediaServerListSortVC>(nav->topViewController());
    ASSERT_TRUE(sort);
    EXPECT_TRUE(sort->hidesBottomBarWhenPushed);
    auto& table = *sort->tableView;
    // The table is in editing mode from the start, since that is what shows the grips. The two
    // checks on style and indentation below make sure that editing offers reordering only, with no
    // delete control and no space left for one.
    EXPECT_TRUE(table.isEditing());
    EXPECT_EQ(table.style(), UITableView::Style::insetGrouped);
    ASSERT_EQ(sort->numberOfRowsInSection(table, 0), 3);
    EXPECT_EQ(sort->editingStyleForRowAt(table, IndexPath(0, 0)), UITableViewCellEditingStyle::none);
    EXPECT_FALSE(sort->shouldIndentWhileEditingRowAt(table, IndexPath(0, 0)));
    settle();
    table.layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<MediaServerCell>(table.cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(first);
    // The cell class is shared with the list, but its menu button is hidden here, where the row's
    // right side holds the grip.
    EXPECT_TRUE(first->editBtn.lock()->isHidden());
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-order")).has_value());

    // The third row's grip dragged to the top.
    auto third = table.rectForRow(IndexPath(2, 0));
    auto top = table.rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(third && top);
    // Half the control's width in from the right edge is the middle of the grip. A drag begun
    // elsewhere on the row would not test the grip.
    const double grip = third->maxX() - UITableView::reorderControlWidth / 2;
    host->drag(table.convert(CGPoint{grip, third->midY()}, host->window().get()),
               table.convert(CGPoint{grip, top->minY() + 2}, host->window().get()), 20);
    settle();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"C@0", "A@1", "B@2"}));
    // The list lies below the order screen in the navigation stack and has to pick up the new
    // order while it is covered.
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"C", "A", "B"}; }));
}

// The screen is made directly and not through show(), so the fixture's list stays null and
// settle() skips the list's table.
TEST_F(MediaServerList, TheOrderScreenWithoutServersIsEmptyAndEditing) {
    auto sort = MediaServerListSortVC::make(UITableView::Style::insetGrouped);
    hostOrPhone().setRoot(std::make_shared<UINavigationController>(sort));
    settle();
    EXPECT_EQ(sort->numberOfRowsInSection(*sort->tableView, 0), 0);
    EXPECT_TRUE(sort->tableView->isEditing());
}

} // namespace

namespace {

TEST_F(MediaServerList, TheMainInterfaceFileHoldsTheListInTheMediaServerTab) {
    registerAppInterfaceFiles();
    auto board = UIStoryboard::named("Main");
    ASSERT_TRUE(board);
    auto tabs = std::dynamic_pointer_cast<UITabBarController>(board->instantiateViewController("MainTabVC"));
    ASSERT_TRUE(tabs);
    // The media-server tab is taken by its position, index 2, so adding or moving tabs in the
    // interface file affects this test. The size check comes first, as indexing past the end is
    // undefined.
    ASSERT_GE(tabs->viewControllers().size(), 3u);
    auto servers = std::dynamic_pointer_cast<MediaServerNC>(tabs->viewControllers()[2]);
    ASSERT_TRUE(servers);
    ASSERT_FALSE(servers->viewControllers().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<MediaServerListVC>(servers->viewControllers().front()));
}

} // namespace

namespace {

TEST_F(MediaServerList, TheTabBarTakesAnotherServerAndRemembersIt) {
    auto a = addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    auto b = addServer(MediaServerType::Emby, "B", "127.0.0.2", 8096);
    registerMediaServerInterfaceFiles();
    auto tabs = std::dynamic_pointer_cast<MediaServerTabBarVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerTabBarVC"));
    ASSERT_TRUE(tabs);
    // The server is set before the tab bar becomes the root, so that the home screen has A by the
    // time it is first shown.
    tabs->mediaServer = a;
    hostOrPhone().setRoot(tabs);
    settle();
    // This local nav hides the fixture's member of the same name, which stays null in this test.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers().front());
    ASSERT_TRUE(nav);
    auto home = std::dynamic_pointer_cast<MediaServerHomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->mediaServer);
    EXPECT_EQ(home->mediaServer->id, a.id);
    EXPECT_EQ(home->navigationItem.title, "A");
    // SetUp clears the stored selection, so the empty value checked next can only mean that
    // setting the current server again returned without storing anything.
    tabs->setMediaServer(a);
    EXPECT_FALSE(CXDefaults::string("selectedMediaServerId")) << "the same server changes nothing";
    tabs->setMediaServer(b);
    EXPECT_EQ(tabs->mediaServer->id, b.id);
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), b.id.uuidString());
    // The home pointer was taken before the change, so this holds only if the existing controller
    // is handed the new server and not replaced.
    EXPECT_EQ(home->mediaServer->id, b.id) << "the same home shows the new server";
    EXPECT_EQ(home->navigationItem.title, "B");
}

} // namespace
