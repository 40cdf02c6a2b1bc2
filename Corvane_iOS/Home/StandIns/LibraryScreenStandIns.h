#pragma once
// Stand-in for the library screen the home screen opens until it lands: the search
// (HomeSearchVC). It shows its title and a line naming what it is.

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

class HomeSearchVC : public LibraryStandInScreen {
protected:
    std::string standInTitle() const override;
};
