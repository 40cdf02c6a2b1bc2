// The three drive bars: their interface files and fill operations.
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Cloud189UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"

#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <cstdio>
#include <mutex>

namespace {

// Builds three bottom bars in code and registers each builder under its class name, so that
// loading a bar by that name runs the builder instead of reading a file. Registration therefore
// has to come before a bar is loaded. A builder creates the labels, progress bars and buttons,
// hands them to the bar as subviews and leaves only weak pointers in its fields. The update
// methods and the layout passes lock those pointers and skip a view that is gone. Two bars share a
// layout that stacks rows beside one button, while the Aliyun bar places its views itself. Button
// taps open a web page or run a handler the bar was given.
constexpr double kBarHeight = 60;

// A localized pattern with one or two text arguments ("%s").
std::string format(const std::string& key, const std::string& a, const std::string& b = {}) {
    // The localized pattern may ask for at most two strings, since no more are passed. A pattern
    // with a single %s ignores the second argument. Results longer than 511 bytes are cut to fit
    // the buffer.
    char text[512];
    std::snprintf(text, sizeof text, localized(key).c_str(), a.c_str(), b.c_str());
    return text;
}

std::string day(const Date& date) {
    DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd");
    return formatter.string(date);
}

// Used over whole; 0 when there is no whole (a drive without space answers 0).
float share(int64_t part, int64_t whole) {
    // The whole is tested first, so nothing is divided by zero, and a negative part counts as
    // nothing used.
    if (whole <= 0 || part <= 0) return 0;
    // The result stays within 0 to 1, the range of a progress bar: 30 of 120 gives 0.25, and 150
    // of 120 gives 1. Dividing as doubles keeps integer division from turning every partial share
    // into 0.
    return part >= whole ? 1.f : float(double(part) / double(whole));
}

// The strong flag changes weight and colour together. A named colour that cannot be found falls
// back to the system label colour.
std::shared_ptr<UILabel> label(double size, bool strong = false) {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(size, strong ? UIFont::Weight::semibold : UIFont::Weight::regular));
    l->textColor = UIColor::named(strong ? "TextColor" : "SecondTextColor").value_or(UIColor::label());
    return l;
}

std::shared_ptr<UIButton> button(const std::string& key, const std::string& identifier) {
    auto b = UIButton::make(UIButton::ButtonType::system);
    b->setTitle(localized(key));
    // The identifier does not go through localization, so it stays the same when the title changes
    // with the language.
    b->accessibilityIdentifier = identifier;
    b->setTitleColor(UIColor::white());
    b->setBackgroundColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    // Half of the 28 points of height that the layout passes give each button, which makes its
    // ends round.
    b->layer().cornerRadius = 14;
    b->titleLabel()->setFont(UIFont::systemFont(13, UIFont::Weight::semibold));
    return b;
}

std::shared_ptr<UIProgressView> bar() {
    auto p = UIProgressView::make();
    p->setProgressTintColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    return p;
}

// The superview keeps its subviews alive. Once a builder returns, its own pointers are gone, so a
// view left out of this call would expire and the bar's weak field for it would lock to null.
void addAll(UIView& to, std::initializer_list<std::shared_ptr<UIView>> views) {
    for (const auto& v : views)
        to.addSubview(v);
}

template <class Bar>
std::shared_ptr<Bar> base() {
    auto& scenes = UIApplication::shared().connectedScenes();
    // Only a starting width, with 390 used when no scene is connected. The layout passes work from
    // the bar's current bounds.
    const double width = scenes.empty() ? 390 : scenes.front()->size().width;
    auto view = std::make_shared<Bar>(CGRect{0, 0, width, kBarHeight});
    view->setBackgroundColor(UIColor::named("NaviBgColor").value_or(UIColor::secondarySystemBackground()));
    return view;
}

std::vector<std::shared_ptr<UIView>> aliyunNib() {
    auto view = base<AliyunUpgradeBottomView>();
    auto used = label(12, true), total = label(12), expire = label(10), thirdParty = label(10);
    auto progress = bar();
    auto vip = button("Aliyun.UpgradeVIP.Button", "aliyun.upgrade");
    auto purchase = button("Aliyun.PurchaseThirdParty.Button", "aliyun.thirdparty");
    total->textAlignment = NSTextAlignment::right;
    addAll(*view, {used, total, progress, expire, thirdParty, vip, purchase});
    view->usedLabel = used;
    view->totalLabel = total;
    view->progressBar = progress;
    view->expireDateLabel = expire;
    view->thirdPartyExpireDateLabel = thirdParty;
    view->updateVIPBtn = vip;
    view->purchaseThirdPartyBtn = purchase;
    // The bar owns the button and the button owns its handler, so a strong capture here would form
    // a cycle and the bar would never be freed.
    std::weak_ptr<AliyunUpgradeBottomView> weak = view;
    vip->addTarget([weak](UIControl&) { if (auto v = weak.lock()) v->updateVIPAction(); },
                   UIControlEvents::touchUpInside);
    purchase->addTarget([weak](UIControl&) { if (auto v = weak.lock()) v->purchaseThirdPartyAction(); },
                        UIControlEvents::touchUpInside);
    return {view};
}

std::vector<std::shared_ptr<UIView>> cloud189Nib() {
    auto view = base<Cloud189UpgradeBottomView>();
    auto user = label(12, true), family = label(12, true);
    auto userBar = bar(), familyBar = bar();
    auto upgrade = button("Cloud189.Upgrade.Button", "cloud189.upgrade");
    addAll(*view, {user, userBar, family, familyBar, upgrade});
    view->userSpaceInfoLabel = user;
    view->userProgressBar = userBar;
    view->familySpaceInfoLabel = family;
    view->familyProgressBar = familyBar;
    view->upgradeBtn = upgrade;
    std::weak_ptr<Cloud189UpgradeBottomView> weak = view;
    // This runs the bar's own method, which builds the order page address at the time of the tap,
    // so the account set on the bar by then is the one used.
    upgrade->addTarget([weak](UIControl&) { if (auto v = weak.lock()) v->upgradeAction(); },
                       UIControlEvents::touchUpInside);
    return {view};
}

std::vector<std::shared_ptr<UIView>> drive115Nib() {
    auto view = base<Drive115UpgradeBottomView>();
    auto level = label(13, true), space = label(12), expire = label(11);
    auto progress = bar();
    auto upgrade = button("Drive115.Upgrade.Button", "drive115.upgrade");
    addAll(*view, {level, space, progress, expire, upgrade});
    view->vipLevelLabel = level;
    view->spaceInfoLabel = space;
    view->progressBar = progress;
    view->expireLabel = expire;
    view->updateVIPBtn = upgrade;
    std::weak_ptr<Drive115UpgradeBottomView> weak = view;
    upgrade->addTarget(
        [weak](UIControl&) {
            // The handler is a field that is filled from outside and may still be empty. Calling
            // an empty std::function throws, so a tap before it is set does nothing.
            if (auto v = weak.lock(); v && v->upgradeAction) v->upgradeAction();
        },
        UIControlEvents::touchUpInside);
    return {view};
}

// Stacks the rows in equal steps between 4-point margins at top and bottom, with the optional
// button at the right. In a bar of 390 by 60 with four rows, each step is 13, so the rows start at
// 4, 17, 30 and 43.
void layoutRows(UIView& view, const std::vector<std::shared_ptr<UIView>>& left, UIView* right) {
    const CGRect b = view.bounds();
    const double buttonWidth = right ? 80 : 0;
    // Takes off two side margins of 16, then the button and a gap of 12. At 390 with a button this
    // leaves 266, so the rows end at 282 and the button starts at 294. Very narrow bars get 0
    // rather than a negative width.
    const double width = std::max(0.0, b.width() - 32 - (right ? buttonWidth + 12 : 0));
    double y = 4;
    const double step = left.empty() ? 0 : (b.height() - 8) / double(left.size());
    for (const auto& row : left) {
        // A progress bar takes a full step like a label but is drawn 4 points high in the middle
        // of it: in the step starting at 17, its top is at 21.5.
        if (auto p = std::dynamic_pointer_cast<UIProgressView>(row))
            p->setFrame({16, y + step / 2 - 2, width, 4});
        else
            row->setFrame({16, y, width, step});
        y += step;
    }
    if (right) right->setFrame({b.width() - 16 - buttonWidth, (b.height() - 28) / 2, buttonWidth, 28});
}

} // namespace

void AliyunUpgradeBottomView::registerNib() {
    // One call covers all three bars, although the method belongs to the Aliyun one. The flag
    // makes repeated calls harmless, also from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(AliyunUpgradeBottomView::className, aliyunNib);
        UINib::registerNib(Cloud189UpgradeBottomView::className, cloud189Nib);
        UINib::registerNib(Drive115UpgradeBottomView::className, drive115Nib);
    });
}

// ---- Aliyun ---------------------------------------------------------------------------------

void AliyunUpgradeBottomView::updateSpace(int64_t total, int64_t used) {
    if (auto l = usedLabel.lock()) l->setText(format("Aliyun.Storage.UsedLabel", byteCountString(used)));
    if (auto l = totalLabel.lock()) l->setText(format("Aliyun.Storage.TotalLabel", byteCountString(total)));
    // The share takes the used part first, the reverse of this method's parameter order.
    if (auto p = progressBar.lock()) p->setProgress(share(used, total));
}

void AliyunUpgradeBottomView::updateVipInfo(const AliyunVipInfo& info) {
    // A date the drive does not give leaves its line empty.
    if (auto l = expireDateLabel.lock())
        l->setText(info.expire ? format("Aliyun.VIPExpire.Title", day(*info.expire)) : std::string());
    // Both lines are written on every call, so refilling a bar with an answer that lacks a date
    // clears the old one.
    if (auto l = thirdPartyExpireDateLabel.lock())
        l->setText(info.thirdPartyVipExpire ? format("Aliyun.ThirdPartyExpire.Title", day(*info.thirdPartyVipExpire))
                                            : std::string());
    setNeedsLayout();
}

void AliyunUpgradeBottomView::updateVIPAction() {
    // Without an address the tap does nothing.
    if (const auto& url = ServiceLinks::aliyunMembershipURL()) UIApplication::shared().open(*url);
}

void AliyunUpgradeBottomView::purchaseThirdPartyAction() {
    if (const auto& url = ServiceLinks::aliyunThirdPartyMembershipURL()) UIApplication::shared().open(*url);
}

void AliyunUpgradeBottomView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // Two buttons of 84, 8 points between the text column and the first button, and the right
    // margin of 16, together 192. At a width of 390 the text runs from 16 to 198 and the buttons
    // start at 206 and 290.
    const double buttons = 2 * 84 + 8 + 16;
    const double width = std::max(0.0, b.width() - 16 - buttons);
    auto place = [](const std::weak_ptr<UIView>& weak, CGRect frame) {
        if (auto v = weak.lock()) v->setFrame(frame);
    };
    place(usedLabel, {16, 6, width / 2, 16});
    place(totalLabel, {16 + width / 2, 6, width / 2, 16});
    place(progressBar, {16, 26, width, 4});
    place(expireDateLabel, {16, 34, width, 12});
    // The rows have fixed positions made for the bar height of 60. This last one ends at 58, so a
    // lower bar would cut it off.
    place(thirdPartyExpireDateLabel, {16, 46, width, 12});
    place(updateVIPBtn, {b.width() - buttons + 8, (b.height() - 28) / 2, 84, 28});
    place(purchaseThirdPartyBtn, {b.width() - 84 - 16, (b.height() - 28) / 2, 84, 28});
}

// ---- 189 ------------------------------------------------------------------------------------

void Cloud189UpgradeBottomView::update(int64_t available, int64_t capacity, int64_t familyAvailable,
                                       int64_t familyCapacity) {
    // Used is what the whole has beyond the free part; an answer with more free than whole
    // shows nothing used.
    const int64_t used = std::max<int64_t>(0, capacity - available);
    // The parameters give free space, unlike the Aliyun bar, which is handed the used amount. With
    // 100 in all and 30 free, the text shows 70 and the bar stands at 0.7.
    const int64_t familyUsed = std::max<int64_t>(0, familyCapacity - familyAvailable);
    if (auto l = userSpaceInfoLabel.lock())
        l->setText(format("Cloud189.Space.Personal", byteCountString(used), byteCountString(capacity)));
    if (auto p = userProgressBar.lock()) p->setProgress(share(used, capacity));
    if (auto l = familySpaceInfoLabel.lock())
        l->setText(format("Cloud189.Space.Family", byteCountString(familyUsed), byteCountString(familyCapacity)));
    if (auto p = familyProgressBar.lock()) p->setProgress(share(familyUsed, familyCapacity));
}

std::optional<URL> Cloud189UpgradeBottomView::orderPageURL() const {
    auto components = URLComponents::string(DriveHosts::cloud189Relay());
    if (!components) return std::nullopt;
    components->setPath("/api/tianyi/order.html");
    // The phone value is taken from the account's username. With no account set on the bar, both
    // account items stay in the list without a value, so the account should be set before the
    // button can be tapped.
    std::vector<URLQueryItem> items{
        {"phone", fileSourceProvider ? fileSourceProvider->username : std::nullopt},
        {"userCode", fileSourceProvider ? fileSourceProvider->userId : std::nullopt},
        {"from", std::string("lumora")}};
    components->setQueryItems(items);
    return components->url();
}

void Cloud189UpgradeBottomView::upgradeAction() {
    if (auto url = orderPageURL()) UIApplication::shared().open(*url);
}

void Cloud189UpgradeBottomView::layoutSubviews() {
    UIView::layoutSubviews();
    // The list order is the order from top to bottom. A view that is gone is left out and the
    // remaining rows share the height.
    std::vector<std::shared_ptr<UIView>> rows;
    for (const std::weak_ptr<UIView>& weak :
         {std::weak_ptr<UIView>(userSpaceInfoLabel), std::weak_ptr<UIView>(userProgressBar),
          std::weak_ptr<UIView>(familySpaceInfoLabel), std::weak_ptr<UIView>(familyProgressBar)})
        if (auto v = weak.lock()) rows.push_back(v);
    // The locked pointer lives until the end of this statement, which keeps the raw button pointer
    // valid during the call. A missing button gives null, and the rows then use the full width.
    layoutRows(*this, rows, upgradeBtn.lock().get());
}

// ---- 115 ------------------------------------------------------------------------------------

void Drive115UpgradeBottomView::update(const Drive115UserInfo& userInfo) {
    if (auto l = vipLevelLabel.lock()) l->setText(userInfo.vipInfo.levelName);
    const auto& space = userInfo.spaceInfo;
    if (auto l = spaceInfoLabel.lock()) l->setText(space.allUse.sizeFormat + " / " + space.allTotal.sizeFormat);
    // The text shows the size strings as the drive formats them, while the bar is worked out from
    // the numeric sizes.
    if (auto p = progressBar.lock()) p->setProgress(share(space.allUse.size, space.allTotal.size));
    // No end date (0): the line stays empty.
    if (auto l = expireLabel.lock())
        l->setText(userInfo.vipInfo.expire > 0
                       ? format("ExpiredDate.Title", day(Date(double(userInfo.vipInfo.expire))))
                       : std::string());
}

void Drive115UpgradeBottomView::layoutSubviews() {
    UIView::layoutSubviews();
    std::vector<std::shared_ptr<UIView>> rows;
    for (const std::weak_ptr<UIView>& weak :
         {std::weak_ptr<UIView>(vipLevelLabel), std::weak_ptr<UIView>(spaceInfoLabel),
          std::weak_ptr<UIView>(progressBar), std::weak_ptr<UIView>(expireLabel)})
        if (auto v = weak.lock()) rows.push_back(v);
    layoutRows(*this, rows, updateVIPBtn.lock().get());
}
