#pragma once
// The one object the app and the player screen share. The app fills it with the item to play,
// its play list and versions and keeps observing it; the screen reads it to draw and writes into
// it what only the app can do: another entry or version (a changed index is a request, the app
// answers with a new `url`), a track choice or a manual pause position to remember, a rotation,
// closing. It never opens media itself. Main thread only.
//
// Ownership: the app creates it; the screen's root view holds it strongly; it holds the
// coordinator and the navigation controller weakly, and the coordinator holds it weakly.

#include "KZPlayerUI/KZPlayerItemVersion.h"
#include "KZPlayerUI/KZPlayerListItem.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/SelectedTracks.h"
#include "KZPlayerUI/SubtitleParam.h"
#include "Platform/Declarative/ObservableObject.h"
#include "Platform/Foundation/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TimeInfo;
class UIViewController;

class KZPlayerViewModel : public ObservableObject {
public:
    using ListItems = std::vector<std::shared_ptr<KZPlayerListItemConvertible>>;
    using Versions = std::vector<std::shared_ptr<KZPlayerItemVersionConvertible>>;

    // True from a request for another entry until the app reports the new item open. Every
    // write, also of the value it already holds, prints ">>> isLoadingPlayItem true|false".
    class LoadingFlag {
    public:
        LoadingFlag& operator=(bool value);
        operator bool() const { return value_; }

    private:
        bool value_ = false;
    };

    KZPlayerViewModel() : KZPlayerViewModel(std::nullopt, "", {}, {}, {}) {}
    KZPlayerViewModel(std::optional<URL> url, std::string title, std::vector<SubtitleParam> subtitles,
                      ListItems playlistItems, Versions playItemVersions);

    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator;
    Published<std::optional<URL>> url;
    Published<std::string> title;
    Published<std::string> searchText;
    Published<std::optional<std::string>> overview;
    Published<std::optional<URL>> posterImage;
    Published<std::vector<SubtitleParam>> subtitles;
    Published<int> currentPlayListItemIndex{-1};
    Published<ListItems> playlistItems;
    Published<int> currentPlayListItemVersionIndex{-1};
    Published<Versions> playItemVersions;
    Published<std::optional<SelectedAudioTrack>> currentSelectedAudioTrack;
    Published<std::optional<SelectedSubtitleTrack>> currentSelectedSubtitleTrack;
    // The navigation controller that presents the screen.
    std::weak_ptr<UIViewController> wrappedNavigationController;
    Published<bool> isLandscapeUIMode{false};
    Published<bool> manuallyChangeToPortrait{false};
    Published<bool> manuallyChangeToLandscape{false};
    LoadingFlag isLoadingPlayItem;
    // False for items of local and SMB sources; the screen does not read it.
    bool playingCloudDriveResource = true;
    // Playhead in seconds at the last pause by the user; -1 for none.
    Published<double> manualPauseTime{-1.0};
    // The item's known end of intro and start of end credits, in seconds.
    std::optional<double> mediaItemIntroTime;
    std::optional<double> mediaItemEndCreditTime;
    bool occurErrorWhenPlayCurrentItem = false;

    // A play list of two or more entries, at its last entry.
    virtual bool isLastPlayListItem() const;
    // A play list of two or more entries of which one has season and episode numbers.
    virtual bool hasSeasonEpisodeInfo() const;
    // Ask the app for the next (previous) entry, wrapping at the ends; false and no change with
    // fewer than two entries. The layer is not stopped here.
    virtual bool playNextItem();
    virtual bool playPreviousItem();
    virtual void pause();
    virtual void play();
    // Stops the layer and dismisses the screen's navigation controller, animated.
    virtual void dismissPlayer();
    // Seeks the playhead by `seconds` through the coordinator's limit; nothing while loading.
    virtual void skip(int seconds);
    // Where the end credits start: the custom length counted back from a known total, else the
    // item's own time; nothing when neither gives a time after the start.
    virtual std::optional<double> endCreditTime(const TimeInfo& timeInfo) const;

private:
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> liveCoordinator() const;
};
