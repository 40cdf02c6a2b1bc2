/*
 * Builds the subtitle search sheet and runs its searches. body() lays out the query, the language
 * chips, the search button and the results from values held in the view context, and its lambdas
 * change those values. A search sends the query and the language codes to the layer's subtitle
 * manager; its callback passes the hits through filteredAndSorted() and stores them for the
 * results section. Picking a result hands it to the same manager, records it in the view model and
 * dismisses the sheet. A second, half-height sheet holds the wheel that adds languages.
 */
#include "KZPlayerUI/SubtitleSearchView.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerCore/UI/ViewModifiers.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/StarRatingView.h"
#include "Platform/Declarative/Controls.h"
#include "Platform/Declarative/Picker.h"
#include "Platform/Declarative/Sheet.h"
#include "Platform/Declarative/TextField.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

#include <algorithm>

namespace {

constexpr const char* logFile = "KZPlayerUI/SubtitleSearchView";

using Results = std::vector<std::shared_ptr<URLSubtitleInfo>>;
using Languages = std::vector<SearchLanguage>;

std::string text(const std::string& key) {
    return ResourceBundle::localized(key);
}

// The result is framed as a square of the given side even when no system image has that name, so a
// missing symbol leaves a gap instead of moving its neighbours.
AnyView symbol(const std::string& name, UIColor tint, double side) {
    auto image = UIImage::systemImage(name);
    return Image(image ? image->withTintColor(tint) : nullptr, true).frame(side, side);
}

UIColor secondary(double opacity) {
    return UIColor(0.56, 0.56, 0.58, opacity);
}

// A titled group of rows, as a form shows it.
AnyView section(std::optional<std::string> header, std::vector<AnyView> rows, std::optional<std::string> footer = {}) {
    std::vector<AnyView> parts;
    if (header)
        parts.push_back(Text(*header).font(UIFont::systemFont(12)).foregroundColor(secondary(1)).padding({0, 16, 0, 16}));
    // Every nested stack measures its children again, so a single row goes in as it is.
    AnyView body = rows.size() == 1 ? rows[0] : VStack(std::move(rows), HorizontalAlignment::leading, 8);
    parts.push_back(body.padding(12)
                        .frame(FrameSpec().widthRange(std::nullopt, INFINITY).aligned(Alignment::leading()))
                        .background(UIColor(0.17, 0.17, 0.18, 1), 10));
    if (footer)
        parts.push_back(Text(*footer).font(UIFont::systemFont(12)).foregroundColor(secondary(1)).padding({0, 16, 0, 16}));
    return VStack(std::move(parts), HorizontalAlignment::leading, 6).padding({8, 16, 8, 16});
}

} // namespace

SubtitleSearchView::SubtitleSearchView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                                       std::shared_ptr<KZPlayerViewModel> playerViewModel,
                                       std::optional<std::string> searchText)
    : playerCoordinator(std::move(playerCoordinator)), playerViewModel(std::move(playerViewModel)),
      initialLanguage(SubtitleLanguageHelper::currenLanguage()) {
    // A given text wins even when it is empty; the last path component of the playing address is
    // used just when none was given. The parameter playerCoordinator hides the member of the same
    // name and was already moved from in the initializer list, so the test has to go through
    // `this->`.
    if (searchText)
        initialSearchText = *searchText;
    else if (this->playerCoordinator && this->playerCoordinator->playerLayer())
        initialSearchText = this->playerCoordinator->playerLayer()->url().lastPathComponent();
}

SubtitleSearchView SubtitleSearchView::make(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                                            std::shared_ptr<KZPlayerViewModel> playerViewModel,
                                            std::optional<std::string> searchText) {
    // This has to come before the construction below, because the constructor copies the helper's
    // current language into initialLanguage. Set afterwards, the preference would not reach the
    // first language chip.
    if (auto preferred = KZDefaults::searchLanguageFirstly()) SubtitleLanguageHelper::setCurrenLanguage(*preferred);
    return SubtitleSearchView(std::move(playerCoordinator), std::move(playerViewModel), std::move(searchText));
}

Results SubtitleSearchView::filteredAndSorted(Results results, const std::vector<std::string>& codes) {
    // rfind with position 0 can match at the start alone, so it is a prefix test: "zh-Hans"
    // passes, "en" does not. One such code is enough to keep every site, so {"en", "zh-Hans"}
    // skips the filter, while {"en"} or an empty list applies it.
    bool chinese = std::any_of(codes.begin(), codes.end(), [](const std::string& c) { return c.rfind("zh", 0) == 0; });
    if (!chinese)
        results.erase(std::remove_if(results.begin(), results.end(),
                                     [](const std::shared_ptr<URLSubtitleInfo>& r) { return r->site() != "OpenSubtitles"; }),
                      results.end());
    // The comparison is strictly greater, as a sort predicate must never call equal elements
    // ordered. Scores 3, 5, 3 come out as 5, 3, 3, with the two 3s in their incoming order.
    std::stable_sort(results.begin(), results.end(),
                     [](const auto& a, const auto& b) { return a->voteScore() > b->voteScore(); });
    return results;
}

AnyView SubtitleSearchView::body(ViewContext& context) const {
    context.observe(playerCoordinator);
    context.observe(playerViewModel);
    auto dismiss = context.environment().dismiss;
    auto searchText = context.state<std::string>(initialSearchText);
    auto isSearchFieldFocused = context.state<bool>(false);
    auto selectedLanguages = context.state<Languages>(Languages{initialLanguage});
    auto isSearching = context.state<bool>(false);
    auto searchResults = context.state<Results>(Results{});
    auto isPickerPresented = context.state<bool>(false);
    auto newLanguage = context.state<std::optional<SearchLanguage>>(std::nullopt);
    // Local copies of the members, so that the [=] lambdas below hold the shared pointers
    // themselves. Naming the members there would capture `this`, and the callbacks can run after
    // this view value is gone.
    auto coordinator = playerCoordinator;
    auto model = playerViewModel;

    // Runs from the search button. It drops the field's focus and raises isSearching first, which
    // swaps the label for a spinner and disables the button until finish() has run.
    auto performSearch = [=] {
        isSearchFieldFocused.set(false);
        isSearching.set(true);
        // The codes are collected once and copied into finish(), so the hits are filtered by the
        // languages that were searched, even if chips are added or removed before the answer
        // comes.
        std::vector<std::string> codes;
        for (const auto& language : selectedLanguages.get())
            codes.push_back(language.languageCode);
        auto finish = [=](Result<URLSubtitleInfos> result) {
            if (result) {
                searchResults.set(filteredAndSorted(std::move(*result), codes));
                KZLogger::info("Subtitle search returned " + std::to_string(searchResults.get().size()) + " results",
                               logFile, "performSearch()");
            } else {
                KZLogger::error("Failed to search subtitles: " + result.error().localizedDescription(), logFile,
                                "performSearch()");
            }
            // Reached after success and after failure alike; a path that left the flag raised
            // would keep the button disabled for as long as the sheet is open.
            isSearching.set(false);
        };
        auto layer = coordinator->playerLayer();
        if (!layer) {
            // Without a layer there is no manager to ask. An empty success goes through the same
            // callback, which clears the earlier results and lowers isSearching again.
            finish(URLSubtitleInfos{});
            return;
        }
        layer->subManager()->searchSubInfo(searchText.get(), std::nullopt, codes, finish);
    };
    auto addNewLanguage = [=] {
        auto language = newLanguage.get();
        auto list = selectedLanguages.get();
        // With nothing chosen on the wheel, or a language already in the list, the list stays as
        // it is; the picker closes in each case.
        if (language && std::find(list.begin(), list.end(), *language) == list.end()) {
            list.push_back(*language);
            selectedLanguages.set(list);
        }
        isPickerPresented.set(false);
    };
    auto removeLanguage = [=](const SearchLanguage& language) {
        // Works on a copy and stores it back with set(), so the change goes through the state and
        // not past it. Removing the last language is allowed and leaves the list empty, which
        // disables the search button.
        auto list = selectedLanguages.get();
        list.erase(std::remove(list.begin(), list.end(), language), list.end());
        selectedLanguages.set(list);
    };
    // Runs when a result row is tapped. The steps go from the manager to the view model to the
    // dismissal, so the choice is already recorded when the sheet closes.
    auto selectResult = [=](const std::shared_ptr<URLSubtitleInfo>& result) {
        UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::medium);
        generator.prepare();
        generator.impactOccurred();
        if (auto layer = coordinator->playerLayer()) {
            layer->subManager()->addSubInfo(result);
            // The layer is asked for again after the result was added, so the selection is skipped
            // if the coordinator has no layer by then. Adding comes first, so that the manager
            // already has the subtitle when it is selected.
            if (auto still = coordinator->playerLayer()) still->subManager()->setSelectedSubInfo(result);
        }
        // Recorded even when there was no layer to load the subtitle into.
        model->currentSelectedSubtitleTrack.set(SelectedSubtitleTrack{std::nullopt, true, result});
        if (dismiss) dismiss();
    };

    // The top bar.
    AnyView topBar = HStack({Spacer(), Button(symbol("xmark.circle.fill", secondary(1), 22), [dismiss] {
                                               if (dismiss) dismiss();
                                           }).accessibilityIdentifier("searchClose")})
                         .padding({6, 0, 0, 16});

    // The query.
    AnyView query = section(text("Search Text"),
                            {TextField(text("Search Text"), searchText.binding(), isSearchFieldFocused.binding())
                                 .accessibilityIdentifier("searchField")},
                            text("Tips: Keep just the show name and episode number to get a better search result. "
                                 "e.g.: Fargo S01E01"));

    // The languages.
    std::vector<AnyView> chips;
    for (const auto& language : selectedLanguages.get()) {
        // The button captures the language by value, since `language` refers to an element of a
        // list that removeLanguage replaces.
        AnyView remove = Button(symbol("xmark.circle.fill", secondary(1), 13), [removeLanguage, language] {
                             removeLanguage(language);
                         }).accessibilityIdentifier("removeLanguage:" + language.languageCode);
        // The chip is identified by its language code, not its position: with en, fr and de shown,
        // removing fr leaves de with the identity it had.
        chips.push_back(HStack({Text(language.localizedName).font(UIFont::systemFont(13)).lineLimit(1), remove},
                               VerticalAlignment::center, 4)
                            .padding(8)
                            .background(secondary(0.2), 8)
                            .clipShape(8)
                            .id(language.languageCode)
                            .accessibilityIdentifier("languageChip:" + language.languageCode));
    }
    chips.push_back(Button(Text("+").lineLimit(1).frame(FrameSpec().fixedWidth(36)).padding(8).background(secondary(0.2), 8).clipShape(8),
                           [isPickerPresented] { isPickerPresented.set(!isPickerPresented.get()); })
                        .accessibilityIdentifier("addLanguage"));
    // One line, however many languages: the row takes the section's width.
    AnyView languages =
        section(text("Subtitle Languages"), {HStack(std::move(chips)).frame(FrameSpec()
                                                                              .widthRange(std::nullopt, INFINITY)
                                                                              .aligned(Alignment::leading()))});

    // The search button.
    bool searching = isSearching.get();
    // A query, at least one language and no running search are all needed. The last condition
    // keeps a second tap from starting another search before the first has answered.
    bool disabled = searchText.get().empty() || selectedLanguages.get().empty() || searching;
    AnyView searchLabel = searching ? ProgressView(UIColor::white())
                                    : HStack({symbol("magnifyingglass", UIColor::systemBlue(), 16),
                                              Text(text("Search")).foregroundColor(UIColor::systemBlue())},
                                             VerticalAlignment::center, 6);
    AnyView search = section(std::nullopt, {Button(searchLabel.frame(FrameSpec().widthRange(std::nullopt, INFINITY)), performSearch)
                                                .disabled(disabled)
                                                .opacity(disabled ? 0.4 : 1)
                                                .accessibilityIdentifier("searchButton")});

    std::vector<AnyView> form{query, languages, search};
    const auto& results = searchResults.get();
    // The section exists only while there are results, so a search that finds nothing looks the
    // same as no search yet.
    if (!results.empty()) {
        std::vector<std::pair<std::string, AnyView>> rows;
        for (const auto& result : results) {
            std::vector<AnyView> tags;
            // Vendor and size are optional and get no tag when empty, which avoids drawing an
            // empty border; the site tag is added regardless.
            if (!result->vendor().empty())
                tags.push_back(taggedBorder(Text(result->vendor()), UIColor(0.2, 0.78, 0.35, 0.4)));
            tags.push_back(taggedBorder(Text(result->site()), UIColor(1, 0.58, 0, 0.4)));
            if (!result->sizeDesc().empty())
                tags.push_back(taggedBorder(Text(result->sizeDesc()), UIColor(1, 0.8, 0, 0.4)));
            // Takes up the rest of the line, so the tags stay together at its leading edge.
            tags.push_back(Spacer());
            AnyView label = HStack({VStack({Text(result->name()).foregroundColor(UIColor::white()), HStack(std::move(tags)),
                                            AnyView(StarRatingView{result->voteScore()})},
                                           HorizontalAlignment::leading),
                                    symbol("arrow.down", UIColor::systemBlue(), 16)});
            // The subtitle's identifier keys the row, so a row follows its subtitle when a new
            // search changes the order.
            rows.emplace_back(result->subtitleID(),
                              Button(label, [selectResult, result] { selectResult(result); })
                                  .accessibilityIdentifier("result:" + result->subtitleID()));
        }
        form.push_back(section(text("Results"), {ForEachViews(std::move(rows))}).accessibilityIdentifier("resultsSection"));
    }

    // The language picker, over the whole sheet. The list is read once, when it first shows.
    auto languageList = context.state<std::shared_ptr<Languages>>(nullptr).get();
    if (!languageList) languageList = std::make_shared<Languages>();
    auto cachedList = context.state<std::shared_ptr<Languages>>(languageList).get();
    auto allLanguages = [cachedList] {
        // The vector is filled in place through the shared pointer, with no set() on the state, so
        // loading it asks for no new build. The wheel and the selection binding both read it
        // through this lambda.
        if (cachedList->empty()) *cachedList = SubtitleLanguageHelper::allLanguages();
        return *cachedList;
    };
    // Translates between the wheel, which works with language codes, and newLanguage, which holds
    // the whole language. Writing no code clears the choice; a code that is not in the list leaves
    // the earlier choice alone.
    Binding<std::optional<std::string>> wheelSelection(
        [newLanguage]() -> std::optional<std::string> {
            auto language = newLanguage.get();
            return language ? std::optional<std::string>(language->languageCode) : std::nullopt;
        },
        [newLanguage, allLanguages](std::optional<std::string> code) {
            if (!code) return newLanguage.set(std::nullopt);
            for (const auto& language : allLanguages())
                if (language.languageCode == *code) return newLanguage.set(language);
        });
    auto picker = [=] {
        std::vector<PickerRow> wheel;
        for (const auto& language : allLanguages())
            wheel.push_back({language.languageCode, language.localizedName});
        return VStack({Text(text("Select a Language")).font(UIFont::boldSystemFont(17)), Divider(),
                       WheelPicker(text("Languages"), wheel, wheelSelection).padding({0, 16, 0, 16}),
                       Button(text("Add Language"), addNewLanguage, std::make_shared<BorderedButtonStyle>())
                           .accessibilityIdentifier("addLanguageConfirm")
                           .padding(16)})
            .accessibilityIdentifier("languagePicker");
    };
    SheetOptions pickerOptions;
    pickerOptions.detents = {PresentationDetent::medium};
    pickerOptions.prefersDarkColorScheme = true;

    // The bar goes in front of the sections gathered above, and the spacer after them takes the
    // spare height, which holds the form at the top of the sheet.
    form.insert(form.begin(), topBar);
    form.push_back(Spacer());
    AnyView content = VStack(std::move(form), HorizontalAlignment::center, 0).accessibilityIdentifier("subtitleSearch");
    return sheet(content, isPickerPresented.binding(), picker, pickerOptions);
}
