// The search screen's interface file: the field and cancel button on top, the header bar with
// the display, edit and done buttons, and the three lists. The screen lays them out.
#include "Corvane_iOS/Search/HomeSearchVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Lists/ListsInterfaceFiles.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITextField.h"

#include <mutex>

namespace {

// Builds the search screen's view tree in code and registers it under a nib name, so that the
// screen's loadView can instantiate it like a compiled interface file. The link between the two is
// the tags 1 to 9: loadView finds each view by its tag and casts it to the class created here, so
// a tag or class changed here must change there too. Frames here are provisional or absent, as
// viewDidLayoutSubviews sets them.
UIColor named(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

std::vector<std::shared_ptr<UIView>> homeSearchVCNib() {
    auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 844});
    root->setBackgroundColor(named("BackgroundColor", UIColor::systemBackground()));
    auto table = std::make_shared<UITableView>(root->bounds());
    table->tag = 1;
    auto grid = std::make_shared<UICollectionView>(root->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    grid->tag = 2;
    auto casts = std::make_shared<UICollectionView>(root->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    casts->tag = 3;
    // The lists go in first and overlap at full size. The people grid is added last of the three,
    // so when it is visible it covers both media lists.
    for (const std::shared_ptr<UIView>& list : {std::static_pointer_cast<UIView>(table), std::static_pointer_cast<UIView>(grid),
                                                std::static_pointer_cast<UIView>(casts)}) {
        list->setBackgroundColor(named("BackgroundColor", UIColor::systemBackground()));
        root->addSubview(list);
    }
    auto field = UITextField::make();
    field->tag = 4;
    field->borderStyle = UITextField::BorderStyle::roundedRect;
    field->placeholder = localized("Search.Placeholder");
    field->textColor = named("TextColor", UIColor::label());
    field->setBackgroundColor(named("CellBgColor", UIColor::secondarySystemBackground()));
    root->addSubview(field);
    auto header = UIView::make();
    header->tag = 5;
    // No image is set here, because applyDisplayType picks one from the stored list or grid
    // setting.
    auto display = UIButton::make(UIButton::ButtonType::custom);
    display->tag = 6;
    auto edit = UIButton::make(UIButton::ButtonType::custom);
    edit->tag = 7;
    edit->setImage(UIImage::named("ic_menu_item"));
    auto done = UIButton::make();
    done->tag = 8;
    done->setTitle(localized("Search.Done"));
    for (const auto& button : {display, edit, done}) header->addSubview(button);
    root->addSubview(header);
    auto cancel = UIButton::make();
    cancel->tag = 9;
    cancel->setTitle(localized("Alert.Action.Cancel"));
    root->addSubview(cancel);
    return {root};
}

} // namespace

void registerHomeSearchInterfaceFile() {
    static std::once_flag once;
    // Each search screen's loadView calls this function, so the flag keeps the registrations to
    // one run.
    std::call_once(once, [] {
        registerListsInterfaceFiles();
        UINib::registerNib("HomeSearchVC", homeSearchVCNib);
    });
}
