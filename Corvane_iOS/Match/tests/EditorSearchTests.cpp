// The editor's first search, its rows and the search controls, against the loopback proxy.
#include "Corvane_iOS/Match/tests/EditorTestSupport.h"

#include "Platform/UIKit/UIApplication.h"

using EditorSearch = EditorTest;

// Each case presents a new editor over the same seeded store and checks the newest request the
// proxy received. The expected query is also what the text field must show, so the request and the
// screen can't drift apart unnoticed.
TEST_F(EditorSearch, FirstSearchTakesTheQueryAndTypeFromTheItem) {
    struct Case {
        const char* file;
        const char* query;     // what is searched
        const char* isTVFirst; // the type sent
        const char* typeKey;   // the type button's title
        const char* label;     // the file label
    };
    const std::vector<Case> cases = {
        // A matched episode by its stored search title, as a show.
        {"Harbor.Lights.S01E02.mkv", "Harbor Lights", "1", "Menu.SearchType.TV", "/media/Harbor.Lights.S01E02.mkv"},
        // A movie (no episode) as a movie.
        {"Heat.1995.mkv", "Heat", "0", "Menu.SearchType.Movie", "/media/Heat.1995.mkv"},
        // A plain video is searched by its analysed name, never by its stored title ("Holiday Trip").
        {"Holiday.2019.mp4", "Holiday", "0", "Menu.SearchType.Movie", "/media/Holiday.2019.mp4"},
        // Without a search title, the analysed name with its season and episode: a show.
        {"Pier.S01E05.mkv", "Pier", "1", "Menu.SearchType.TV", "/media/Pier.S01E05.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Presenting starts the search, so the count is taken first. Read afterwards, it could
        // already include this request, and searchAnswered would wait for one more that never
        // comes.
        const size_t before = searches();
        present(tiles.at(c.file));
        searchAnswered(before);
        auto sent = proxy->requests("search").back();
        EXPECT_EQ(sent.item("query"), c.query);
        EXPECT_EQ(sent.item("isTVFirst"), c.isTVFirst);
        EXPECT_EQ(sent.item("page"), "1");
        EXPECT_TRUE(sent.signatureValid);
        EXPECT_EQ(editor->searchTypeSelectBtn.lock()->title(UIControlState::normal), localized(c.typeKey));
        EXPECT_EQ(editor->fileNameLabel.lock()->text(), c.label);
        EXPECT_EQ(editor->mediaSearchTextField.lock()->text(), c.query);
        EXPECT_TRUE(editor->mediaSearchTextField.lock()->isEnabled());
        // The navigation controller has to be free again before the next case presents its own
        // editor, so the dismissal is unanimated and drained here.
        editor->dismiss(false);
        host->drain();
    }
}

TEST_F(EditorSearch, WithoutAnItemNothingIsSearchedAndATypedQueryLooksForShows) {
    const size_t before = searches();
    present(std::nullopt);
    host->drain();
    // There is no event to wait for when nothing is sent, so the main queue is drained and the
    // count must be unchanged.
    EXPECT_EQ(searches(), before);
    EXPECT_EQ(editor->searchTypeSelectBtn.lock()->title(UIControlState::normal), "--");
    auto field = editor->mediaSearchTextField.lock();
    ASSERT_TRUE(host->tap(*field));
    host->type("Harbor");
    host->press(UIKey{UIKey::Code::returnKey});
    searchAnswered(before);
    EXPECT_EQ(proxy->requests("search").back().item("query"), "Harbor");
    // The type button still read "--" before this search, yet the request carries "1": with no
    // item and no chosen type, shows come first.
    EXPECT_EQ(proxy->requests("search").back().item("isTVFirst"), "1");
    // No item: no row is a current match and no choice acts.
    tapRow(0, 0);
    host->drain();
    // A dismissal that has started and one that has finished look different, so both are ruled
    // out: the editor is not on its way out and still has its presenter.
    EXPECT_FALSE(editor->isBeingDismissed());
    EXPECT_TRUE(editor->presentingViewController());
}

TEST_F(EditorSearch, RowsShowEachResultWithTheCurrentMatchMarked) {
    const size_t before = searches();
    present(tiles.at("Heat.1995.mkv"));
    searchAnswered(before);
    auto table = editor->listTableView.lock();
    ASSERT_EQ(editor->numberOfSections(*table), 2);
    ASSERT_EQ(editor->numberOfRowsInSection(*table, 0), 1);
    // The shows and movies in the server's order; the collection does not read as a result.
    ASSERT_EQ(editor->searchResults.size(), 4u);
    // The served answer has five entries with the collection in fourth place. Dropping it leaves
    // 71001 at 0, 949 at 1 and 4040 at 2, and moves 1396 up from 4 to 3.
    EXPECT_EQ(indexOf(71001), 0);
    EXPECT_EQ(indexOf(949), 1);
    EXPECT_EQ(indexOf(1396), 3);
    auto raw = std::dynamic_pointer_cast<EditInfoUseRawDataCell>(row(0, 0));
    ASSERT_TRUE(raw);
    // The item is matched to a movie, so the mark belongs to the Heat row below and not to the raw
    // data row.
    EXPECT_FALSE(raw->selection());
    auto heat = std::dynamic_pointer_cast<EditInfoMediaCell>(row(1, indexOf(949)));
    ASSERT_TRUE(heat);
    EXPECT_EQ(heat->nameLabel.lock()->text(), "Heat");
    EXPECT_EQ(heat->releaseDateLabel.lock()->text(), "1995-12-15");
    EXPECT_EQ(heat->overviewLabel.lock()->text(), "A crew of thieves.");
    EXPECT_TRUE(heat->selection);
    EXPECT_EQ(heat->bgView.lock()->layer().borderColor, UIColor(0, 198.0 / 255.0, 123.0 / 255.0, 1));
    EXPECT_EQ(heat->selectImgView.lock()->image(), UIImage::named("ios_editinfo_selected"));
    // This movie is served with an id and nothing else, so each missing text falls back to "--"
    // and the poster to the default image.
    auto bare = std::dynamic_pointer_cast<EditInfoMediaCell>(row(1, indexOf(4040)));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->nameLabel.lock()->text(), "--");
    EXPECT_EQ(bare->releaseDateLabel.lock()->text(), "--");
    EXPECT_EQ(bare->overviewLabel.lock()->text(), "--");
    EXPECT_FALSE(bare->selection);
    EXPECT_EQ(bare->selectImgView.lock()->image(), UIImage::named("ios_editinfo_select"));
    EXPECT_EQ(bare->posterImgView.lock()->image(), UIImage::named("ic_media_default"));
    // The cast to the episode cell shows that a show gets a different row class from a movie. Its
    // menus stay hidden until the row is opened.
    auto show = tvRow(indexOf(71001));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->nameLabel.lock()->text(), "Harbor Lights");
    EXPECT_FALSE(show->selection());
    EXPECT_TRUE(show->pickView.lock()->isHidden());
    // The table's own highlight leaves the look alone.
    heat->setSelected(true, false);
    // Layout is forced so that the image is checked after the cell has had its chance to restyle
    // itself, not before.
    heat->layoutIfNeeded();
    EXPECT_EQ(heat->selectImgView.lock()->image(), UIImage::named("ios_editinfo_selected"));
}

TEST_F(EditorSearch, ACollectionResultIsAnEmptyRowThatDoesNothing) {
    // This answer is used for one search only and has two results, so the entry added by hand
    // below lands at row 2 of section 1.
    proxy->serveOnce("GET", "search", {200, R"({"code": 0, "data": [
      {"media_type": "MOVIE", "movie": {"id": 949, "title": "Heat"}},
      {"media_type": "TV", "tvShow": {"id": 71001, "name": "Harbor Lights"}}]})"});
    const size_t before = searches();
    present(tiles.at("Heat.1995.mkv"));
    searchAnswered(before);
    // An entry the list holds with a kind that is no match.
    TMDBSearchResult collection;
    collection.id = 8091;
    collection.mediaType = MediaType::MovieCollection;
    // A collection in a search answer is dropped before it reaches this list, so the entry is put
    // in directly to reach the row code for it.
    editor->searchResults.push_back(collection);
    // The table has to count its rows again, or row 2 would not exist for it yet.
    editor->listTableView.lock()->reloadData();
    host->drain();
    auto cell = row(1, 2);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(std::dynamic_pointer_cast<EditInfoMediaCell>(cell));
    EXPECT_FALSE(std::dynamic_pointer_cast<EditInfoTVEpisodeCell>(cell));
    // The proxy is shared, so the test compares the count before and after the tap instead of
    // expecting zero.
    const size_t movieAsks = proxy->requests("movie/8091").size();
    tapRow(1, 2);
    host->drain();
    EXPECT_EQ(proxy->requests("movie/8091").size(), movieAsks);
    // Loading a result shows the HUD, so its absence is a second sign that the tap started
    // nothing.
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);
}

TEST_F(EditorSearch, TypeSwitchReturnAndClearSearchAgainWithoutReDetecting) {
    size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    auto typeButton = editor->searchTypeSelectBtn.lock();
    std::string checked;
    EXPECT_EQ(titles(typeButton->menu, &checked),
              (std::vector<std::string>{localized("Menu.SearchType.Movie"), localized("Menu.SearchType.TV")}));
    // The helper writes to its argument only when an entry is on, so a string that is still empty
    // means neither type is ticked, even though the button names one.
    EXPECT_EQ(checked, "");
    // The count is taken again before each action. With the old value searchAnswered would be
    // satisfied by the earlier search and return at once.
    before = searches();
    entry(typeButton->menu, localized("Menu.SearchType.Movie"))->perform();
    searchAnswered(before);
    EXPECT_EQ(proxy->requests("search").back().item("query"), "Harbor Lights");
    EXPECT_EQ(proxy->requests("search").back().item("isTVFirst"), "0");
    EXPECT_EQ(typeButton->title(UIControlState::normal), localized("Menu.SearchType.Movie"));
    // Return searches what is typed, still as movies (the episode item would say TV).
    auto field = editor->mediaSearchTextField.lock();
    // Setting the text from code sends no search by itself; the Return key below does, and only
    // reaches the field once it is first responder.
    field->setText(std::string("Harbour"));
    before = searches();
    ASSERT_TRUE(field->becomeFirstResponder());
    host->press(UIKey{UIKey::Code::returnKey});
    searchAnswered(before);
    EXPECT_EQ(proxy->requests("search").back().item("query"), "Harbour");
    EXPECT_EQ(proxy->requests("search").back().item("isTVFirst"), "0");
    EXPECT_FALSE(editor->searchResults.empty());
    // The clear button empties the rows and the text, and searches nothing.
    before = searches();
    ASSERT_TRUE(host->tap(*editor->clearSearchBtn.lock()));
    host->drain();
    EXPECT_TRUE(editor->searchResults.empty());
    EXPECT_EQ(editor->numberOfRowsInSection(*editor->listTableView.lock(), 1), 0);
    // A field without text and one with an empty text both count as cleared.
    EXPECT_EQ(field->text().value_or(""), "");
    EXPECT_EQ(searches(), before);
}

TEST_F(EditorSearch, AFailedSearchKeepsTheRowsOfTheLastOne) {
    size_t before = searches();
    present(tiles.at("Harbor.Lights.S01E02.mkv"));
    searchAnswered(before);
    const auto shown = editor->searchResults.size();
    // With no rows to begin with, the checks below would pass without proving that anything was
    // kept.
    ASSERT_GT(shown, 0u);
    // Both answers have status 200, so the failure shows only in the body: first a readable answer
    // with a code other than 0, then text that does not parse as JSON.
    for (auto answer : {ScrapperProxyFake::Response{200, R"({"code": 7, "msg": "busy"})"},
                        ScrapperProxyFake::Response{200, "{not json"}}) {
        proxy->serveOnce("GET", "search", answer);
        before = searches();
        // Both rounds pass the same value, and the second must still send a request: choosing the
        // type again repeats the search.
        editor->changeSearchType(true);
        searchAnswered(before);
        EXPECT_EQ(editor->searchResults.size(), shown);
        EXPECT_EQ(editor->numberOfRowsInSection(*editor->listTableView.lock(), 1), int(shown));
    }
}

TEST_F(EditorSearch, NamingRulesOpenTheHelpPage) {
    std::vector<std::string> opened;
    // The handler stands in for the system's URL opening: it records the address and reports
    // success, so no browser is involved.
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    present(std::nullopt);
    ASSERT_TRUE(host->tap(*editor->namingRulesButton.lock()));
    host->drain();
    // The handler refers to the local list, so it is taken off the shared application while that
    // list still exists.
    UIApplication::shared().openURLHandler = nullptr;
    // Comparing the whole list also proves that one tap opens the page exactly once.
    EXPECT_EQ(opened, std::vector<std::string>{localized("FileNameTutorial.URL")});
    EXPECT_EQ(editor->namingRulesButton.lock()->title(UIControlState::normal), localized("FileSource.Rule.View"));
}
