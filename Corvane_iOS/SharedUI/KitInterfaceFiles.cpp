/*
 * Builds the kit's views in code and registers each builder with UINib under a nib name. A builder
 * creates the view, fills its outlets, adds the subviews and ties controls to the view's actions
 * through weak references; the small factories at the top give the labels and buttons their common
 * look. The text alerts share textEntryAlert(), which also sets up what KeyboardAvoidingAlert
 * needs. registerKitInterfaceFiles() has to run before one of these names is looked up.
 */
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Corvane_iOS/SharedUI/KeyboardState.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Corvane_iOS/SharedUI/RatingAlert.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Corvane_iOS/SharedUI/TextAlertWiring.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <mutex>

// The first connected scene's size, or 390 x 844 points when there is none. The builders read it
// as they run, so a view built before a scene connects gets the fallback size.
CGSize interfaceCanvasSize() {
    auto& scenes = UIApplication::shared().connectedScenes();
    return scenes.empty() ? CGSize{390, 844} : scenes.front()->size();
}

namespace {

// The asset colour wins; without it the dimming is black at alpha 0.4.
UIColor dim() { return UIColor::named("AlertDimColor").value_or(UIColor(0, 0.4)); }
UIColor accent() { return UIColor::named("AccentColor").value_or(UIColor::systemBlue()); }

CGRect canvas() {
    CGSize s = interfaceCanvasSize();
    return {0, 0, s.width, s.height};
}

// Sets the look only: text and frame are left to the caller. Zero lines means no limit, so a long
// title wraps instead of being cut off.
std::shared_ptr<UILabel> titleLabel() {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    l->textAlignment = NSTextAlignment::center;
    l->textColor = UIColor::named("MainTextColor").value_or(UIColor::label());
    l->setNumberOfLines(0);
    return l;
}

// Same contract as titleLabel(), in the smaller and fainter style; the loading overlay uses it as
// well.
std::shared_ptr<UILabel> messageLabel() {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(14));
    l->textAlignment = NSTextAlignment::center;
    l->textColor = UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel());
    l->setNumberOfLines(0);
    return l;
}

std::shared_ptr<UIButton> primaryButton(const std::string& id) {
    auto b = UIButton::make(UIButton::ButtonType::custom);
    b->titleLabel()->setFont(UIFont::boldSystemFont(14));
    b->setTitleColor(UIColor::white());
    b->setBackgroundColor(accent());
    // The fill for the disabled state is the accent at alpha 0.4, so switching isEnabled is enough
    // to fade the button; callers need not restyle it.
    b->setBackgroundColorForState(accent().withAlphaComponent(0.4), UIControlState::disabled);
    b->layer().cornerRadius = 8;
    b->accessibilityIdentifier = id;
    return b;
}

// Unlike primaryButton() it sets no fill for the disabled state, so a caller that disables one has
// to show that itself.
std::shared_ptr<UIButton> secondaryButton(const std::string& id) {
    auto b = UIButton::make(UIButton::ButtonType::custom);
    b->titleLabel()->setFont(UIFont::boldSystemFont(14));
    b->setTitleColor(UIColor::named("MainTextColor").value_or(UIColor::label()));
    b->setBackgroundColor(UIColor::secondarySystemBackground());
    b->layer().cornerRadius = 8;
    b->accessibilityIdentifier = id;
    return b;
}

// Runs action on the owner when the button is clicked. The owner holds the button through its
// subviews, so a strong capture here would form a cycle and neither would be freed. With the weak
// one, a click after the owner is gone does nothing.
template <class T, class F>
void wire(const std::shared_ptr<UIButton>& button, const std::shared_ptr<T>& owner, F action) {
    std::weak_ptr<T> weak = owner;
    button->addTarget([weak, action](UIControl& sender) {
        // The cast holds because the block is only ever added to a UIButton.
        if (auto o = weak.lock()) action(*o, static_cast<UIButton&>(sender));
    }, UIControlEvents::touchUpInside);
}

// ---- CXAlert --------------------------------------------------------------------------------

std::vector<std::shared_ptr<UIView>> buildCXAlert() {
    auto alert = std::make_shared<CXAlert>(canvas());
    alert->setBackgroundColor(dim());
    // Built fully transparent: nothing shows until the alpha is raised.
    alert->setAlpha(0);
    alert->alertView = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 180});
    alert->titleLabel = titleLabel();
    alert->messageLabel = messageLabel();
    alert->cancelBtn = secondaryButton("alert.cancel");
    alert->confirmBtn = primaryButton("alert.confirm");
    alert->viewBtn = secondaryButton("alert.view");
    // The order in the list is the order on screen: cancel, confirm, view. With fillEqually the
    // buttons share the width evenly, and a stack view gives a hidden button's room to the others.
    alert->buttonStackView = UIStackView::make({alert->cancelBtn, alert->confirmBtn, alert->viewBtn});
    alert->buttonStackView->setDistribution(UIStackView::Distribution::fillEqually);
    alert->buttonStackView->setSpacing(12);
    // The element type is spelled out because the outlets are pointers to different classes; a
    // bare braced list would not compile. The labels and the stack get no frame in this builder.
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{alert->titleLabel, alert->messageLabel, alert->buttonStackView})
        alert->alertView->addSubview(v);
    alert->addSubview(alert->alertView);
    // Wired after the outlets are filled, since wire() dereferences the button it is given. The
    // buttons get their actions here but no titles.
    wire(alert->cancelBtn, alert, [](CXAlert& a, UIButton&) { a.cancelAction(); });
    wire(alert->confirmBtn, alert, [](CXAlert& a, UIButton&) { a.confirmAction(); });
    wire(alert->viewBtn, alert, [](CXAlert& a, UIButton&) { a.viewAction(); });
    // A nib yields a list of top-level objects; the alert is the only one, and the rest hangs
    // below it.
    return {alert};
}

// ---- CXNoReminderAlert ----------------------------------------------------------------------

std::vector<std::shared_ptr<UIView>> buildCXNoReminderAlert() {
    auto alert = std::make_shared<CXNoReminderAlert>(canvas());
    alert->setBackgroundColor(dim());
    alert->setAlpha(0);
    // 40 points taller than the card of CXAlert, which has no toggle row.
    alert->alertView = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 220});
    alert->titleLabel = titleLabel();
    alert->msgLabel = messageLabel();
    alert->reminderBtn = UIButton::make(UIButton::ButtonType::custom);
    alert->reminderBtn->setTitle(localized("Alert.NoReminder.Toggle"));
    alert->reminderBtn->setTitleColor(UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel()));
    alert->reminderBtn->titleLabel()->setFont(UIFont::systemFont(13));
    alert->reminderBtn->setImage(UIImage::named("ic_checkbox_off"));
    // One image per state: changing the button's selected flag swaps the checkbox, with no image
    // to set by hand.
    alert->reminderBtn->setImage(UIImage::named("ic_checkbox_on"), UIControlState::selected);
    alert->reminderBtn->accessibilityIdentifier = "noreminder.toggle";
    alert->cancelBtn = secondaryButton("noreminder.cancel");
    alert->confirmBtn = primaryButton("noreminder.confirm");
    // Only the two answers go into the stack. The reminder toggle is added to the card itself, so
    // it does not take a third of their row.
    alert->buttonStackView = UIStackView::make({alert->cancelBtn, alert->confirmBtn});
    alert->buttonStackView->setDistribution(UIStackView::Distribution::fillEqually);
    alert->buttonStackView->setSpacing(12);
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{alert->titleLabel, alert->msgLabel, alert->reminderBtn,
                                                                 alert->buttonStackView})
        alert->alertView->addSubview(v);
    alert->addSubview(alert->alertView);
    // These actions take the clicked button as a parameter, so the lambdas pass the sender on
    // instead of dropping it.
    wire(alert->confirmBtn, alert, [](CXNoReminderAlert& a, UIButton& b) { a.confirmAction(b); });
    wire(alert->cancelBtn, alert, [](CXNoReminderAlert& a, UIButton& b) { a.cancelAction(b); });
    wire(alert->reminderBtn, alert, [](CXNoReminderAlert& a, UIButton& b) { a.reminderBtnAction(b); });
    return {alert};
}

// ---- Loading overlays -----------------------------------------------------------------------

std::vector<std::shared_ptr<UIView>> buildCXLoadingView() {
    auto view = std::make_shared<CXLoadingView>(canvas());
    // A fixed black at alpha 0.2, fainter than the fallback of dim() and not taken from the
    // assets.
    view->setBackgroundColor(UIColor(0, 0.2));
    view->setAlpha(0);
    view->card = UIView::make({0, 0, 100, 100});
    // The alpha is applied last, so 0.95 holds for the asset colour and for the white fallback
    // alike.
    view->card->setBackgroundColor(UIColor::named("AlertBgColor").value_or(UIColor::white()).withAlphaComponent(0.95));
    view->card->layer().cornerRadius = 12;
    // The spinner is neither started nor placed here, and the label below has no text yet; this
    // builder only creates them and puts them on the card.
    view->loadingIndicator = UIActivityIndicatorView::make(UIActivityIndicatorView::Style::large);
    view->loadingLabel = messageLabel();
    view->card->addSubview(view->loadingIndicator);
    view->card->addSubview(view->loadingLabel);
    view->addSubview(view->card);
    return {view};
}

std::vector<std::shared_ptr<UIView>> buildCXDataLoadingView() {
    // Plain creation gives a zero frame; show(in:) sizes it.
    auto view = std::make_shared<CXDataLoadingView>();
    // As a template image the picture is drawn in the tint colour set below, so it follows the
    // accent. If the asset is missing, the check avoids dereferencing an empty pointer and the
    // image view is built without a picture.
    auto spinner = UIImage::named("ic_loading");
    view->loadingImgView = UIImageView::make(spinner ? spinner->withRenderingMode(UIImage::RenderingMode::alwaysTemplate) : nullptr);
    // Keeps the picture's proportions whatever frame the view is given.
    view->loadingImgView->setContentMode(UIViewContentMode::scaleAspectFit);
    view->loadingImgView->setTintColor(accent());
    view->addSubview(view->loadingImgView);
    return {view};
}

// ---- Rating prompt --------------------------------------------------------------------------

std::vector<std::shared_ptr<UIView>> buildRatingAlert() {
    // No dimming: the screen beneath stays in use while the card is up.
    auto alert = std::make_shared<RatingAlert>(canvas());
    alert->setAlpha(0);
    // The parts are framed by hand in a column 260 wide, 20 points in from each side of the
    // 300-point card. The buttons are 40 high and start 50 apart, at 112, 162 and 212, so the last
    // ends at 252 and leaves 16 points below. Adding a row means changing the card's height too.
    auto card = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 268});
    auto heading = titleLabel();
    heading->setText(localized("Rating.Title"));
    heading->setFrame({20, 24, 260, 24});
    auto message = messageLabel();
    message->setText(localized("Rating.Message"));
    message->setFrame({20, 56, 260, 40});
    auto rate = primaryButton("rating.rate");
    rate->setTitle(localized("Rating.Action.Rate"));
    rate->setFrame({20, 112, 260, 40});
    auto feedback = secondaryButton("rating.feedback");
    feedback->setTitle(localized("Rating.Action.Feedback"));
    feedback->setFrame({20, 162, 260, 40});
    // No fill and no rounded corners, so it reads as plain text below the two boxed buttons.
    auto cancel = UIButton::make();
    cancel->setTitle(localized("Rating.Action.Later"));
    cancel->setTitleColor(UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel()));
    cancel->accessibilityIdentifier = "rating.cancel";
    cancel->setFrame({20, 212, 260, 40});
    // This builder stores none of these parts in the alert; the card's list of subviews is what
    // keeps them alive.
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, message, rate, feedback, cancel}) card->addSubview(v);
    alert->alertView = card;
    alert->addSubview(card);
    std::weak_ptr<RatingAlert> weak = alert;
    // All three buttons lead to methods of the alert, so what a click does is decided there and
    // not in this builder.
    wire(rate, alert, [](RatingAlert& a, UIButton&) { a.confirmAction(); });
    wire(feedback, alert, [](RatingAlert& a, UIButton&) { a.feedbackAction(); });
    wire(cancel, alert, [](RatingAlert& a, UIButton&) { a.cancelAction(); });
    return {alert};
}

// ---- Text-entry alerts ----------------------------------------------------------------------

template <class T>
std::shared_ptr<T> textEntryAlert(const std::string& title, const std::string& placeholder, std::shared_ptr<UITextField>& field,
                                  std::shared_ptr<UIButton>& primary, const std::string& primaryTitle, const std::string& id,
                                  std::shared_ptr<UIButton>& cancel) {
    // T has to offer the members of KeyboardAvoidingAlert, as alertView, bottomConstraint and
    // cancelControl are set below. field, primary and cancel are outputs: what the caller passed
    // in is replaced, and the caller then uses them to fill its own outlets and to add the
    // actions.
    auto alert = std::make_shared<T>(canvas());
    alert->setBackgroundColor(dim());
    alert->setAlpha(0);
    // The widths add up: 20 + 124 + 12 + 124 + 20 = 300. Below the buttons 176 - 116 - 40 = 20
    // points remain, the same as at the sides.
    auto card = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 176});
    auto heading = titleLabel();
    heading->setText(title);
    heading->setFrame({20, 20, 260, 24});
    field = UITextField::make({20, 60, 260, 40});
    field->placeholder = placeholder;
    field->borderStyle = UITextField::BorderStyle::roundedRect;
    field->font = UIFont::systemFont(15);
    // The id is a prefix: "openlink" gives "openlink.field", "openlink.cancel" and
    // "openlink.primary", which keeps the alerts' controls apart.
    field->accessibilityIdentifier = id + ".field";
    cancel = secondaryButton(id + ".cancel");
    cancel->setTitle(localized("Alert.Action.Cancel"));
    cancel->setFrame({20, 116, 124, 40});
    primary = primaryButton(id + ".primary");
    primary->setTitle(primaryTitle);
    primary->setFrame({156, 116, 124, 40});
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, field, cancel, primary}) card->addSubview(v);
    alert->alertView = card;
    // 0 is only a start value: awakeFromNib() replaces it with the centred one, and for that needs
    // both this constraint and alertView in place. The constraint gets a bare pointer because the
    // alert owns it; a strong one would be a cycle.
    alert->bottomConstraint = std::make_shared<NSLayoutConstraint>(0, alert.get());
    // The alert keeps this one weakly; the button lives on as a subview of the card.
    alert->cancelControl = cancel;
    alert->addSubview(card);
    // Needs both controls to exist already, since it dereferences them. Done here so that each
    // alert built from this form gets it.
    returnClicksPrimary(*field, *primary);
    return alert;
}

std::vector<std::shared_ptr<UIView>> buildAddNewPlaylistAlert() {
    std::shared_ptr<UITextField> field;
    // Empty until textEntryAlert() fills them through its reference parameters.
    std::shared_ptr<UIButton> save, cancel;
    auto alert = textEntryAlert<AddNewPlaylistAlert>(localized("Playlist.New.Title"), localized("Playlist.New.Placeholder"),
                                                     field, save, localized("Playlist.New.Save"), "newplaylist", cancel);
    // The outlets have to be filled here: textEntryAlert() knows only the members common to the
    // text alerts.
    alert->nameTextfield = field;
    alert->saveBtn = save;
    std::weak_ptr<AddNewPlaylistAlert> weak = alert;
    // wire() doesn't fit, as it takes a button and listens for clicks, so the weak capture is
    // written out. The reason is the same: the alert owns the field, and a strong capture would
    // keep both alive.
    field->addTarget([weak](UIControl& sender) {
        if (auto a = weak.lock()) a->nameTextChangedAction(static_cast<UITextField&>(sender));
    }, UIControlEvents::editingChanged);
    wire(save, alert, [](AddNewPlaylistAlert& a, UIButton&) { a.confirmActionTapped(); });
    wire(cancel, alert, [](AddNewPlaylistAlert& a, UIButton&) { a.cancelAction(); });
    return {alert};
}

std::vector<std::shared_ptr<UIView>> buildRenamePlaylistAlert() {
    std::shared_ptr<UITextField> field;
    std::shared_ptr<UIButton> save, cancel;
    // The same form as for a new playlist, down to the placeholder and the title of the save
    // button; only the heading and the identifier prefix differ.
    auto alert = textEntryAlert<RenamePlaylistAlert>(localized("Playlist.Rename.Title"),
                                                     localized("Playlist.New.Placeholder"), field, save,
                                                     localized("Playlist.New.Save"), "renameplaylist", cancel);
    alert->nameTextfield = field;
    alert->saveBtn = save;
    std::weak_ptr<RenamePlaylistAlert> weak = alert;
    // Each edit goes to the alert along with the field. In UIKit this event follows the user's
    // edits, not a text set in code.
    field->addTarget([weak](UIControl& sender) {
        if (auto a = weak.lock()) a->nameTextChangedAction(static_cast<UITextField&>(sender));
    }, UIControlEvents::editingChanged);
    wire(save, alert, [](RenamePlaylistAlert& a, UIButton&) { a.confirmActionTapped(); });
    wire(cancel, alert, [](RenamePlaylistAlert& a, UIButton&) { a.cancelAction(); });
    return {alert};
}

std::vector<std::shared_ptr<UIView>> buildPlaylistAddCell() {
    // The frames below are worked out for this starting size; the autoresizing masks adapt them
    // when the cell is given another one.
    const double width = canvas().width(), height = 60;
    auto cell = std::make_shared<PlaylistAddCell>(CGRect{0, 0, width, height});
    auto content = cell->contentView();
    auto check = UIImageView::make(UIImage::named("ic_unselected"));
    check->setContentMode(UIViewContentMode::scaleAspectFit);
    // Centred by hand: (60 - 22) / 2 = 19 points above and below. The two flexible margins share
    // any change in height, so it stays centred.
    check->setFrame({16, (height - 22) / 2, 22, 22});
    check->autoresizingMask = UIViewAutoresizing::flexibleTopMargin | UIViewAutoresizing::flexibleBottomMargin;
    auto name = UILabel::make();
    name->setFont(UIFont::systemFont(16));
    name->textColor = UIColor::named("MainTextColor").value_or(UIColor::label());
    // Reserves 52 points on the left for the mark and 56 on the right for the button. In a cell
    // 390 wide the name runs from 52 to 334, 4 points short of the button at 338.
    name->setFrame({52, 0, width - 52 - 56, height});
    name->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto more = UIButton::make(UIButton::ButtonType::custom);
    more->setTitle(std::string("\u2026"));
    more->setTitleColor(UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel()));
    more->accessibilityIdentifier = "playlistadd.edit";
    // 44 points square, ending 52 - 44 = 8 points from the right edge. The flexible left margin
    // keeps that distance when the cell gets wider.
    more->setFrame({width - 52, (height - 44) / 2, 44, 44});
    more->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleTopMargin |
                             UIViewAutoresizing::flexibleBottomMargin;
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{check, name, more}) content->addSubview(v);
    // Only the outlets are filled; this builder adds no action to the edit button.
    cell->selectedImgView = check;
    cell->nameLabel = name;
    cell->editBtn = more;
    return {cell};
}

// The add-to-playlist screen's root: a bar with close and add buttons over the list. The
// screen places the bar and the list (the bar's height follows the safe area).
std::vector<std::shared_ptr<UIView>> buildAddToPlaylistVC() {
    // The root is a plain UIView with no outlets to fill, and no actions are added here. The
    // accessibility identifiers are what tell the parts apart, so treat them as part of the
    // contract.
    auto root = UIView::make(canvas());
    root->setBackgroundColor(UIColor::systemBackground());
    auto bar = std::make_shared<UINavigationBar>(CGRect{0, 0, canvas().width(), UINavigationBar::barHeight});
    bar->accessibilityIdentifier = "addtoplaylist.navibar";
    // The bar's own back button would sit beside the close button added below, so it is hidden.
    bar->backButton()->setHidden(true);
    auto close = UIButton::make(UIButton::ButtonType::system);
    close->setTitle(std::string("\u2715"));
    close->accessibilityIdentifier = "addtoplaylist.close";
    close->setFrame({8, 0, 44, UINavigationBar::barHeight});
    // A flexible top margin keeps the button at the lower edge when the bar grows taller, clear of
    // the safe area above.
    close->autoresizingMask = UIViewAutoresizing::flexibleTopMargin;
    auto add = UIButton::make(UIButton::ButtonType::system);
    add->setTitle(std::string("+"));
    add->accessibilityIdentifier = "addtoplaylist.add";
    // Mirrors the close button: it starts 52 points before the right edge and is 44 wide, which
    // leaves the same 8 points outside. The flexible left margin holds it there when the width
    // changes.
    add->setFrame({canvas().width() - 52, 0, 44, UINavigationBar::barHeight});
    add->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleTopMargin;
    bar->addSubview(close);
    bar->addSubview(add);
    auto list = std::make_shared<UITableView>();
    list->accessibilityIdentifier = "addtoplaylist.list";
    // The list goes in first because later subviews are drawn on top: where the two overlap, the
    // bar covers the rows.
    root->addSubview(list);
    root->addSubview(bar);
    return {root};
}

std::vector<std::shared_ptr<UIView>> buildOpenVideoLinkAlert() {
    std::shared_ptr<UITextField> field;
    std::shared_ptr<UIButton> open, cancel;
    // The placeholder is a literal since the start of a web address is the same in every language;
    // the other texts are localized.
    auto alert = textEntryAlert<OpenVideoLinkAlert>(localized("OpenLink.Title"), "https://", field, open,
                                                    localized("OpenLink.Open"), "openlink", cancel);
    // Set after the shared form is built, as this is the one text alert that asks for an address
    // and not a name.
    field->keyboardType = UITextField::KeyboardType::url;
    alert->linkTextfield = field;
    alert->openBtn = open;
    std::weak_ptr<OpenVideoLinkAlert> weak = alert;
    field->addTarget([weak](UIControl& sender) {
        if (auto a = weak.lock()) a->textDidChanged(static_cast<UITextField&>(sender));
    }, UIControlEvents::editingChanged);
    // The alert's actions hang on the button's click event, so anything that sends that event to
    // the button, not just a finger, runs them too.
    wire(open, alert, [](OpenVideoLinkAlert& a, UIButton&) { a.openAction(); });
    wire(cancel, alert, [](OpenVideoLinkAlert& a, UIButton&) { a.cancelAction(); });
    return {alert};
}

} // namespace

// Repeated or concurrent calls register once; a caller that arrives midway waits until the first
// has finished.
void registerKitInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Hands over the functions, not finished views: canvas size, colours and localized texts
        // are read when a builder runs. The strings are the keys the views are loaded by, so a
        // renamed one has to change at its loaders too.
        UINib::registerNib("CXAlert", buildCXAlert);
        UINib::registerNib("CXNoReminderAlert", buildCXNoReminderAlert);
        UINib::registerNib("CXLoadingView", buildCXLoadingView);
        UINib::registerNib("CXDataLoadingView", buildCXDataLoadingView);
        UINib::registerNib("RatingAlert", buildRatingAlert);
        UINib::registerNib("AddNewPlaylistAlert", buildAddNewPlaylistAlert);
        UINib::registerNib("OpenVideoLinkAlert", buildOpenVideoLinkAlert);
        UINib::registerNib("RenamePlaylistAlert", buildRenamePlaylistAlert);
        UINib::registerNib("PlaylistAddCell", buildPlaylistAddCell);
        UINib::registerNib("AddToPlaylistVC", buildAddToPlaylistVC);
        // Called for its side effect: the first use adds the keyboard observers, so the state is
        // followed from here on and not just from the first question.
        KeyboardState::shared();
    });
}
