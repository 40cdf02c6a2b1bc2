/*
 * Shows the table of storage kinds a user can add and leads from a tapped row to that kind's setup
 * form. groups() is the single source of sections and rows: the table's counts, titles, cells and
 * taps index into it, so they agree as long as it returns the same lists. Two rows can also carry
 * an offer badge, whose tap travels from the cell through a closure to the screen, which shows an
 * alert and may store a flag in CXDefaults. Later cell configuration reads that flag to decide
 * whether the badge appears. make() registers the cell and screen factories before it builds a
 * screen.
 */
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"

#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Setup/FileSourceHeaderView.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cstdio>
#include <limits>
#include <mutex>

namespace {

// Stored keys of the badge flags. Renaming one loses the saved answer, and the badge returns for
// users who had already dismissed it.
constexpr const char* kYun139Claimed = "hasGetYun139ZeroPurchase";
constexpr const char* kDrive123Registered = "hasRegister123Drive";

// The localized text is itself the printf format and receives the type's title as its one string
// argument, so a translation has to keep that placeholder. Results beyond 255 bytes are cut.
std::string addTitle(FileSourceProviderType type) {
    char text[256];
    std::snprintf(text, sizeof text, localized("FileSourceProvider.Add.Title").c_str(), title(type).c_str());
    return text;
}

} // namespace

// ---- Cell -----------------------------------------------------------------------------------

FileSourceAddItemCell::FileSourceAddItemCell() {
    sourceImgView = UIImageView::make();
    sourceNameLabel = UILabel::make();
    sourceNameLabel->setFont(UIFont::systemFont(16));
    sourceNameLabel->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    // The offer badge: its words come from the string tables, so it is a titled pill rather
    // than a picture with the words drawn in.
    getFreeBtn = UIButton::make(UIButton::ButtonType::custom);
    // Hidden until cellForRowAt configures the row, since only two kinds have an offer.
    getFreeBtn->setHidden(true);
    getFreeBtn->setBackgroundColor(UIColor(1, 122 / 255.0, 69 / 255.0, 1));
    getFreeBtn->layer().cornerRadius = 14;
    getFreeBtn->setTitleColor(UIColor::white());
    getFreeBtn->titleLabel()->setFont(UIFont::boldSystemFont(13));
    getFreeBtn->contentEdgeInsets = {4, 8, 4, 8};
    for (const std::shared_ptr<UIView>& v : {std::static_pointer_cast<UIView>(sourceImgView),
                                             std::static_pointer_cast<UIView>(sourceNameLabel),
                                             std::static_pointer_cast<UIView>(getFreeBtn)})
        contentView()->addSubview(v);
    // The button lives inside the cell: the cell outlives every tap on it.
    getFreeBtn->addTarget([this](UIControl&) { getFreeAction(); }, UIControlEvents::touchUpInside);
}

void FileSourceAddItemCell::getFreeAction() {
    if (getFreeClicked) getFreeClicked(*getFreeBtn);
}

// Centres each item vertically, for example the 32-point icon at y = 10 in a row 52 high. The name
// starts at 60 and stops 108 points before the right edge, which leaves 92 for the badge beside
// its 16-point margin. At width 320 the name is 152 wide and ends at 212, while a minimum badge of
// 56 starts at 248.
void FileSourceAddItemCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    sourceImgView->setFrame({16, (b.height() - 32) / 2, 32, 32});
    const double badge = std::max(56.0, getFreeBtn->intrinsicContentSize().width);
    getFreeBtn->setFrame({b.width() - 16 - badge, (b.height() - 28) / 2, badge, 28});
    sourceNameLabel->setFrame({60, (b.height() - 22) / 2, std::max(0.0, b.width() - 168), 22});
}

// ---- Screen ---------------------------------------------------------------------------------

std::shared_ptr<FileProvidersAddListVC> FileProvidersAddListVC::make() {
    registerInterfaceFile();
    return std::shared_ptr<FileProvidersAddListVC>(new FileProvidersAddListVC());
}

// Runs its registrations once per process, however many screens are made. The screen factory calls
// make(), which enters this method again, so it must not be invoked while the call_once block is
// still running: that would wait on itself.
void FileProvidersAddListVC::registerInterfaceFile() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Files", "FileProvidersAddListVC", [] { return make(); });
        UINib::registerNib(FileSourceAddItemCell::className, [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<FileSourceAddItemCell>()};
        });
        FileSourceHeaderView::registerNib();
    });
}

// Order here is the order on screen, and an index path maps straight onto it: section 2, row 1 is
// Yun139. The list is rebuilt on each call, with its titles looked up afresh.
std::vector<FileAddSourceGroup> FileProvidersAddListVC::groups() {
    using T = FileSourceProviderType;
    return {{localized("FileSourceGroup.Title.Local"), {T::Local}},
            {localized("FileSourceGroup.Title.Network"), {T::SMB, T::WebDAV}},
            {localized("FileSourceGroup.Title.Cloud"),
             {T::AliyunDrive, T::Yun139, T::BaiduDrive, T::Drive123, T::Drive115, T::Drive189, T::Dropbox,
              T::OneDrive, T::GoogleDrive, T::Premiumize, T::otherDrives}}};
}

void FileProvidersAddListVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
}

void FileProvidersAddListVC::setupViews() {
    title = localized("FileProvider.Add.Title");
    table_ = std::make_shared<UITableView>(view()->bounds(), UITableView::Style::grouped);
    table_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    listTableView = table_;
    // shared_from_this() needs the screen to be owned by a shared_ptr already, as make() arranges.
    auto self = std::static_pointer_cast<FileProvidersAddListVC>(shared_from_this());
    table_->dataSource = self;
    table_->delegate = self;
    table_->estimatedRowHeight = UITableView::automaticDimension;
    table_->registerNib(FileSourceAddItemCell::className, FileSourceAddItemCell::className);
    view()->addSubview(table_);
}

int FileProvidersAddListVC::numberOfSections(UITableView&) {
    return int(groups().size());
}

int FileProvidersAddListVC::numberOfRowsInSection(UITableView&, int section) {
    auto all = groups();
    return section >= 0 && size_t(section) < all.size() ? int(all[size_t(section)].types.size()) : 0;
}

std::optional<std::string> FileProvidersAddListVC::titleForHeaderInSection(UITableView&, int section) {
    auto all = groups();
    if (section < 0 || size_t(section) >= all.size()) return std::nullopt;
    return all[size_t(section)].name;
}

// The smallest positive double rather than zero, because a grouped table takes zero as a request
// for its default footer height.
std::optional<double> FileProvidersAddListVC::heightForFooterInSection(UITableView&, int) {
    return std::numeric_limits<double>::min();
}

std::shared_ptr<UITableViewCell> FileProvidersAddListVC::cellForRowAt(UITableView& tableView,
                                                                     const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FileSourceAddItemCell>(
        tableView.dequeueReusableCell(FileSourceAddItemCell::className, indexPath));
    if (!cell) return std::make_shared<UITableViewCell>();
    const auto type = groups()[size_t(indexPath.section)].types[size_t(indexPath.row())];
    cell->sourceImgView->setImage(UIImage::named(iconName(type)));
    cell->sourceNameLabel->setText(addTitle(type));
    cell->accessibilityIdentifier = rawValue(type);
    // Cells are reused, so each branch sets the badge's visibility explicitly; otherwise a row
    // could inherit the badge of the kind shown before. A flag never stored reads as false, which
    // shows the badge.
    if (type == FileSourceProviderType::Yun139) {
        cell->getFreeBtn->setTitle(localized("FileSourceProvider.Add.Offer.Yun139"));
        cell->getFreeBtn->setHidden(CXDefaults::boolForKey(kYun139Claimed, false));
    } else if (type == FileSourceProviderType::Drive123) {
        cell->getFreeBtn->setTitle(localized("FileSourceProvider.Add.Offer.Drive123"));
        cell->getFreeBtn->setHidden(CXDefaults::boolForKey(kDrive123Registered, false));
    } else {
        cell->getFreeBtn->setHidden(true);
    }
    // The closure holds the screen weakly: the screen owns the table, and a strong reference from
    // a cell would close an ownership cycle. Reconfiguring a reused cell replaces the closure
    // along with its captured type.
    std::weak_ptr<FileProvidersAddListVC> weak = std::static_pointer_cast<FileProvidersAddListVC>(shared_from_this());
    cell->getFreeClicked = [weak, type](UIButton& button) {
        if (auto self = weak.lock()) self->showDrivePromotion(type, button);
    };
    return cell;
}

void FileProvidersAddListVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    auto all = groups();
    // The casts turn a negative index into a huge one, so this single comparison rejects both ends
    // of the range.
    if (size_t(indexPath.section) >= all.size() ||
        size_t(indexPath.row()) >= all[size_t(indexPath.section)].types.size())
        return;
    const auto type = all[size_t(indexPath.section)].types[size_t(indexPath.row())];
    // This entry has no setup form. It opens a help page, or does nothing when no URL is
    // available.
    if (type == FileSourceProviderType::otherDrives) {
        if (const auto& url = ServiceLinks::otherDrivesHelpURL()) UIApplication::shared().open(*url);
        return;
    }
    auto form = AddFileProviderVC::make(type, std::nullopt, false);
    if (auto* navigation = navigationController()) navigation->pushViewController(form, true);
}

void FileProvidersAddListVC::showDrivePromotion(FileSourceProviderType type, UIButton& button) {
    // The offers are the drive operators' own, shown in their language.
    const bool yun139 = type == FileSourceProviderType::Yun139;
    if (!yun139 && type != FileSourceProviderType::Drive123) return;
    // Held weakly because the alert can outlast the cell; the flag is still saved if the button
    // has gone.
    std::weak_ptr<UIButton> weakButton = std::static_pointer_cast<UIButton>(button.shared_from_this());
    const std::string key = yun139 ? kYun139Claimed : kDrive123Registered;
    CXAlert::show(
        yun139 ? "仅限中国移动用户" : "提示",
        yun139 ? "此定向流量包仅限在Lumora内使用中国移动云盘（且在中国移动2G/3G/4G/5G网络下）时生效"
               : "注册123云盘即享2T空间",
        CXAlertType::info, yun139 ? "去领取" : "去注册", yun139 ? "已领取" : "已注册", std::nullopt, true,
        [yun139] {
            // Opening the page leaves the flag alone, so the badge stays until the user confirms
            // through the other choice.
            openDrivePromotionPage(yun139 ? ServiceLinks::yun139DataPackageURL() : ServiceLinks::drive123SignUpURL());
        },
        [key, weakButton] {
            CXDefaults::set(true, key);
            if (auto b = weakButton.lock()) b->setHidden(true);
        });
}

void FileProvidersAddListVC::openDrivePromotionPage(const std::optional<URL>& url) {
    if (!url || !UIApplication::shared().canOpenURL(*url)) return;
    UIApplication::shared().open(*url);
}

void FileProvidersAddListVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // Layout can run before setupViews() has created the table.
    if (!table_) return;
    // Below the navigation bar; the bottom inset keeps the last rows above the home indicator.
    const auto root = view();
    const auto safe = root->safeAreaInsets();
    // With a height of 844 and a top inset of 91, the table starts at 91 and is 753 high. The
    // clamp keeps the height from going negative while the view is still smaller than its inset.
    table_->setFrame({0, safe.top, root->bounds().width(), std::max(0.0, root->bounds().height() - safe.top)});
    table_->contentInset = {0, 0, safe.bottom, 0};
}
