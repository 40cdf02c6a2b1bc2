#pragma once
// The classic screen's play list, shown as a popover from its list buttons: the entries the
// player can move between (library items, files of a folder, or media-server objects; the
// first list of these with two or more entries), the playing one checked and scrolled to the
// middle. A pick goes to `selectAction` once, then the popover closes. One per screen, reused
// for every presentation. Main thread only.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileObject;

class PlaylistPopoverVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr const char* cellIdentifier = "PlaylistPopoverCell";

    // Exactly one argument is present: the picked entry.
    using SelectAction = std::function<void(const std::optional<PlaylistPlayableMediaItem>&,
                                            const std::shared_ptr<FileObject>&, const std::optional<MediaServerItem>&)>;
    SelectAction selectAction;
    std::vector<PlaylistPlayableMediaItem> playableMediaItemList;
    std::vector<std::shared_ptr<FileObject>> playableFileObjectList;
    std::vector<MediaServerItem> mediaServerItemList;
    std::optional<UUID> selectedMediaItemId;
    std::optional<std::string> selectedFileName;
    std::optional<std::string> selectedMediaServerItemId;
    std::optional<int> currentSelectedIndex;

    std::shared_ptr<UITableView> tableView() const { return tableView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Finds the playing entry; when there is one, reloads and scrolls it to the middle on the
    // next turn of the main queue.
    void updateSelectedIndex();

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

    // The label of a media-server row: "Series S1 E3 - Name" for a numbered episode, else the name.
    static std::string mediaServerItemTitle(const MediaServerItem& item);

private:
    enum class ActiveList { none, library, folder, server };
    ActiveList activeList() const;
    bool matches(const PlaylistPlayableMediaItem& entry) const;
    bool matches(const FileObject& file) const;
    bool matches(const MediaServerItem& item) const;
    void scrollRowToMiddle(int row);
    // Width 250; as tall as the rows, at most 260 in landscape and 400 otherwise.
    void sizeToRows();

    std::shared_ptr<UITableView> tableView_;
};
