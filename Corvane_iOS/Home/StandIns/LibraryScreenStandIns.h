#pragma once
// Stand-ins for the library screens the home and detail screens open, until each lands: the
// group lists (MediaTypeListVC). Each keeps what it was given, so that callers and tests can
// see it, and shows its title and a line naming what it is.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIViewController.h"

#include <optional>
#include <string>
#include <vector>

// A plain screen with a title and one line of text; the stand-ins below derive from it.
class LibraryStandInScreen : public UIViewController {
public:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    virtual std::string standInTitle() const = 0;
    virtual std::string standInNote() const { return {}; }
};

class MediaTypeListVC : public LibraryStandInScreen {
public:
    MediaDisplayType displayType = MediaDisplayType::playlists;

protected:
    std::string standInTitle() const override;
};

// Registers the interface file "MediaTypeListVC" builder; idempotent.
void registerLibraryScreenStandIns();
