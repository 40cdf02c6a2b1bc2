#pragma once
// Stand-in for the full list of one server's search matches until that list lands: it keeps
// what the opener gave it and shows the count; the real screen replaces it under the same
// class name and storyboard identifier. Main queue only.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

class MediaServerSearchResultsListVC : public UIViewController {
public:
    static constexpr const char* className = "MediaServerSearchResultsListVC";
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    MediaServerType mediaServerType = MediaServerType::Emby;
    std::vector<MediaServerItem> serverItems;
    void viewDidLoad() override;
};
