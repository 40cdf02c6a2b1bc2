#pragma once
// The online subtitle search sheet: the query (the view model's search text, else the file's
// name), the languages to search in, the search through the layer's subtitle manager (results
// kept to OpenSubtitles unless a Chinese language is asked for, best rated first; an error keeps
// the earlier results), and the results, one of which is loaded, recorded as a downloaded
// choice and closes the sheet. Main thread.

#include "KZPlayerCore/Subtitles/SearchLanguage.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KZPlayerViewModel;
class URLSubtitleInfo;

struct SubtitleSearchView {
    SubtitleSearchView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                       std::shared_ptr<KZPlayerViewModel> playerViewModel, std::optional<std::string> searchText);

    // The sheet's builder: a stored preferred language becomes the search language first.
    static SubtitleSearchView make(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                                   std::shared_ptr<KZPlayerViewModel> playerViewModel,
                                   std::optional<std::string> searchText);

    // What a finished search shows: only OpenSubtitles results unless a language code starts
    // with "zh", best score first, equal scores in the order found.
    static std::vector<std::shared_ptr<URLSubtitleInfo>>
    filteredAndSorted(std::vector<std::shared_ptr<URLSubtitleInfo>> results, const std::vector<std::string>& codes);

    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<KZPlayerViewModel> playerViewModel;
    std::string initialSearchText;
    SearchLanguage initialLanguage;

    AnyView body(ViewContext& context) const;
};
