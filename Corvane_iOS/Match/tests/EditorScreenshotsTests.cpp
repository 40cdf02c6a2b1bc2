// Screenshots of the editor on a tablet for reviewers: movie results with the current match,
// and an opened show with its season and episode menus, in light and dark.
#include "Corvane_iOS/Match/tests/EditorTestSupport.h"

using EditorScreenshots = EditorTest;

TEST_F(EditorScreenshots, MovieResultsAndAnOpenedShow) {
    for (bool dark : {false, true}) {
        const std::string look = dark ? "-dark" : "-light";
        host->setDarkAppearance(dark);
        size_t before = searches();
        present(tiles.at("Heat.1995.mkv"));
        searchAnswered(before);
        ASSERT_TRUE(std::dynamic_pointer_cast<EditInfoMediaCell>(row(1, indexOf(949))));
        ASSERT_FALSE(host->saveSnapshot(screenshotPath("editor-tablet-movie-results" + look)).has_value());
        editor->dismiss(false);
        host->drain();

        before = searches();
        present(tiles.at("Harbor.Lights.S01E02.mkv"));
        searchAnswered(before);
        openShow();
        ASSERT_FALSE(tvRow(indexOf(71001))->pickView.lock()->isHidden());
        ASSERT_FALSE(host->saveSnapshot(screenshotPath("editor-tablet-tv-picker" + look)).has_value());
        editor->dismiss(false);
        host->drain();
    }
}
