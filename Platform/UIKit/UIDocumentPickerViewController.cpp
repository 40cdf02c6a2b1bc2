/*
 * Shows a file or folder chooser built from the toolkit's own views, and also asks the desktop's
 * chooser when that is enabled. The folder on show is worked out afresh by currentPath, and the
 * rows, path label and places follow from it. Clicks, keys, the location field and the desktop's
 * answer end a session through pick or cancel, where finished_ lets just the first one dismiss the
 * chooser and tell the delegate. The rebuild methods need the views that loadView creates.
 */
#include "Platform/UIKit/UIDocumentPickerViewController.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/DesktopFileChooser.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextField.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Stands for the parent folder in rowNames and highlighted_. It cannot collide with a listed
// entry, since directory iteration skips dot and dot-dot.
constexpr const char* kParentRow = "..";
// The folder of the last pick, kept with the app's preferences as a desktop chooser keeps it
// between runs: a chooser with no start folder opens there while it exists.
constexpr const char* kLastFolderKey = "UIDocumentPicker.lastFolder";
constexpr double kHeaderHeight = 52, kPathHeight = 28, kRowHeight = 34, kPlacesWidth = 180;

// Gives the part after the last dot in lower case: "Photo.JPG" gives "jpg" and "a.tar.gz" gives
// "gz". The result is empty with no dot or with nothing after it. The lambda takes unsigned char
// because tolower is undefined for negative values.
std::string lowerExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Works on the text alone, without touching the disk: "/a/b/../c" becomes "/a/c" and gives "/a". A
// path with no parent part gives "/".
std::string parentOf(const std::string& path) {
    auto parent = fs::path(path).lexically_normal().parent_path().string();
    return parent.empty() ? "/" : parent;
}

bool isRoot(const std::string& path) {
    return fs::path(path).lexically_normal() == fs::path("/");
}

// The window-wide backdrop: a click on it beside the panel is a cancel.
class ChooserBackdrop : public UIView {
public:
    using UIView::UIView;
    // Not an owner: once the panel has gone, touchesEnded skips the cancel.
    std::weak_ptr<UIView> panel;
    std::function<void()> clickedOutside;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override {
        auto p = panel.lock();
        // The panel is a direct subview of the backdrop, so its frame and the touch location are
        // in the same coordinates.
        if (!touches.empty() && p && !p->frame().contains(touches.front()->location(this)) && clickedOutside)
            clickedOutside();
        UIView::touchesEnded(touches, event);
    }
};

// A row of the lists: its title from the leading edge, a background while highlighted.
class ChooserRow : public UIButton {
public:
    ChooserRow() : UIButton(ButtonType::custom) { contentEdgeInsets = {0, 12, 0, 8}; }
    // The base layout runs first so that the frame set here wins: in a row 200 wide the title gets
    // 200 - 12 - 8 = 180.
    void layoutSubviews() override {
        UIButton::layoutSubviews();
        CGRect b = UIEdgeInsetsInsetRect(bounds(), contentEdgeInsets);
        titleLabel()->setFrame({b.minX(), b.minY(), b.width(), b.height()});
        titleLabel()->textAlignment = NSTextAlignment::left;
    }
};

// The identifier is more than a label: moveHighlight finds the row to colour by it. Emphasis marks
// folders in the list and the current folder among the places.
std::shared_ptr<ChooserRow> makeRow(const std::string& identifier, const std::string& title,
                                    bool emphasised) {
    auto row = std::make_shared<ChooserRow>();
    row->accessibilityIdentifier = identifier;
    row->setTitle(title);
    row->setTitleColor(UIColor::label());
    row->titleLabel()->setFont(
        UIFont::systemFont(14, emphasised ? UIFont::Weight::semibold : UIFont::Weight::regular));
    row->titleLabel()->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    return row;
}

} // namespace

UIDocumentPickerViewController::UIDocumentPickerViewController(std::vector<UTType> contentTypes, bool asCopy)
    : contentTypes_(std::move(contentTypes)), asCopy_(asCopy) {
    // The panel covers the window itself, so a click beside it reaches the chooser.
    modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
}

// One folder type is enough for folder mode, even with file types beside it; files are then
// neither listed nor accepted.
bool UIDocumentPickerViewController::picksFolders() const {
    return std::find(contentTypes_.begin(), contentTypes_.end(), UTType::folder()) != contentTypes_.end();
}

// "Scan.PDF" fits a type whose extension is "pdf", because the name's extension is lower-cased
// first. A name without an extension is refused up front, so it cannot match a type whose
// preferred extension is empty.
bool UIDocumentPickerViewController::offers(const std::string& fileName) const {
    std::string ext = lowerExtension(fileName);
    return !ext.empty() && std::any_of(contentTypes_.begin(), contentTypes_.end(),
                                       [&](const UTType& t) { return t.preferredFilenameExtension == ext; });
}

std::string UIDocumentPickerViewController::heading() const {
    if (!title.empty()) return title;
    return picksFolders() ? "Choose a Folder" : "Choose a File";
}

// An explicit directoryURL wins, then the folder of the last pick, then home, then "/". showFolder
// sets directoryURL, so after the first move the remembered folder no longer counts.
std::string UIDocumentPickerViewController::currentPath() const {
    if (directoryURL) return directoryURL->path();
    if (auto last = lastChosenFolder()) return *last;
    return placeSources.home.empty() ? "/" : placeSources.home;
}

// The stored folder is checked on each call, as it may have been deleted or unmounted since it was
// saved; then the caller falls back to home.
std::optional<std::string> UIDocumentPickerViewController::lastChosenFolder() {
    auto last = UserDefaults::standard()->string(kLastFolderKey);
    std::error_code ec;
    if (!last || !fs::is_directory(*last, ec)) return std::nullopt;
    return last;
}

// Names with a leading dot are left out. A folder that cannot be opened gives an empty list, and a
// link to a folder counts as a folder.
std::vector<std::string> UIDocumentPickerViewController::subfolders() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(currentPath(), ec)) {
        const auto name = entry.path().filename().string();
        if (!name.empty() && name.front() != '.' && entry.is_directory(ec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What can be picked here depends on the mode: the subfolders in folder mode, otherwise the
// regular files whose extension is offered.
std::vector<std::string> UIDocumentPickerViewController::offeredFiles() const {
    if (picksFolders()) return subfolders();
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(currentPath(), ec)) {
        const auto name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && offers(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the one order that both the rows on screen and moveHighlight use, for example "..", "Docs",
// "a.pdf". moveHighlight turns an index in this list into a scroll position, so the two must
// agree.
std::vector<std::string> UIDocumentPickerViewController::rowNames() const {
    std::vector<std::string> rows;
    if (!isRoot(currentPath())) rows.push_back(kParentRow);
    for (const auto& name : subfolders())
        rows.push_back(name);
    if (!picksFolders())
        for (const auto& name : offeredFiles())
            rows.push_back(name);
    return rows;
}

// Filters the candidates again, because the desktop chooser may return names that no row offered.
// If none passes, the chooser still closes and the delegate hears of a cancel.
void UIDocumentPickerViewController::pick(const std::vector<URL>& files) {
    if (finished_) return;
    std::vector<URL> picked;
    const bool folders = picksFolders();
    for (const auto& file : files) {
        if (!file.isFileURL()) continue;
        if (folders) {
            std::error_code ec;
            if (!fs::is_directory(file.path(), ec)) continue;
            picked.push_back(file);
        } else if (!offers(file.lastPathComponent())) {
            continue;
        } else if (!asCopy_) {
            picked.push_back(file);
        } else {
            // Each pick gets a folder of its own, so equal names never meet.
            auto folder = fs::path(FileManager::defaultManager().temporaryDirectory()) /
                          ("Inbox-" + UUID().uuidString());
            std::error_code ec;
            fs::create_directories(folder, ec);
            auto copy = folder / file.lastPathComponent();
            // A failed copy is dropped rather than replaced by the original, so with asCopy_ set
            // the delegate receives only copies of files.
            if (!ec && fs::copy_file(file.path(), copy, ec) && !ec)
                picked.push_back(URL::fileURLWithPath(copy.string()));
        }
        // Refused entries skip this line through continue, so single selection does not stop at
        // them: with pdf offered, {a.txt, b.pdf, c.pdf} yields b.pdf.
        if (!allowsMultipleSelection) break;
    }
    if (!picked.empty()) {
        // The original's folder, not a copy's.
        const auto& first = files.front();
        const bool folder = folders || fs::is_directory(first.path());
        // Choosing "/docs/a.pdf" stores "/docs", while a chosen folder is stored itself, so a
        // later chooser opens inside it.
        UserDefaults::standard()->set(folder ? first.path() : fs::path(first.path()).parent_path().string(), kLastFolderKey);
    }
    // Set before the dismissal and the delegate call, so a pick or cancel that either of them
    // triggers returns at once.
    finished_ = true;
    // Dismissing may drop the last other owner; this keeps the controller alive for the delegate,
    // which receives *this.
    auto keep = shared();
    if (locationField_ && locationField_->isFirstResponder()) locationField_->resignFirstResponder();
    if (isFirstResponder()) resignFirstResponder();
    dismiss(true);
    if (auto d = delegate.lock()) {
        if (picked.empty())
            d->documentPickerWasCancelled(*this);
        else
            d->documentPickerDidPickDocumentsAtURLs(*this, picked);
    }
}

// Ends the session as pick does with no result, with the same order: mark finished, hold the
// controller, give up the keys, dismiss, then tell the delegate.
void UIDocumentPickerViewController::cancel() {
    if (finished_) return;
    finished_ = true;
    auto keep = shared();
    if (isFirstResponder()) resignFirstResponder();
    dismiss(true);
    if (auto d = delegate.lock()) d->documentPickerWasCancelled(*this);
}

void UIDocumentPickerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The keys (Escape, Enter, arrows) come here while the chooser is up.
    if (!finished_) becomeFirstResponder();
    // The desktop is asked once per controller, even if the view appears again.
    if (askedDesktop_ || !DesktopFileChooser::isEnabled()) return;
    askedDesktop_ = true;
    DesktopFileChooser::Options options;
    options.directory = picksFolders();
    options.multiple = allowsMultipleSelection;
    options.title = heading();
    // Only an explicit folder is passed on; the remembered one is not.
    if (directoryURL) options.currentFolder = directoryURL->path();
    if (!options.directory)
        for (const auto& type : contentTypes_)
            if (!type.preferredFilenameExtension.empty())
                options.patterns.push_back("*." + type.preferredFilenameExtension);
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    // An empty list is taken as a cancel in the desktop's chooser, while no value at all leaves
    // this chooser open. The weak pointer is there because the answer may arrive after the
    // controller has gone.
    DesktopFileChooser::open(options, [weak](std::optional<std::vector<URL>> chosen) {
        auto self = weak.lock();
        // Gone, or no chooser: the list is what the user sees.
        if (!self || !chosen || !self->presentingViewController()) return;
        if (chosen->empty())
            self->cancel();
        else
            self->pick(*chosen);
    });
}

// In a const method shared_from_this yields a pointer to const, so the cast is needed before the
// actions can change the picker. They hold it weakly, so a stored command does not keep it alive.
std::vector<UIKeyCommand> UIDocumentPickerViewController::keyCommands() const {
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(
            std::const_pointer_cast<UIResponder>(shared_from_this()));
    auto command = [&](const char* input, std::function<void(UIDocumentPickerViewController&)> act) {
        UIKeyCommand c;
        c.input = input;
        // Asks for the command to win over the system's own use of the key, such as an arrow
        // moving a text cursor.
        c.wantsPriorityOverSystemBehavior = true;
        c.action = [weak, act] {
            if (auto self = weak.lock()) act(*self);
        };
        return c;
    };
    UIKeyCommand location = command("l", [](auto& self) { self.showLocationField(); });
    location.modifierFlags = UIKeyModifierFlags::command;
    return {location, command(UIKeyInputEscape, [](auto& self) { self.cancel(); }),
            command(UIKeyInputUpArrow, [](auto& self) { self.moveHighlight(-1); }),
            command(UIKeyInputDownArrow, [](auto& self) { self.moveHighlight(1); })};
}

// Return has no key command above and is handled here. Escape is handled in both places; a second
// cancel does nothing, thanks to finished_.
void UIDocumentPickerViewController::pressesBegan(const UIKey& key) {
    if (key.code == UIKey::Code::returnKey) return chooseCurrent();
    if (key.code == UIKey::Code::escape) return cancel();
    UIViewController::pressesBegan(key);
}

void UIDocumentPickerViewController::loadView() {
    // Just a starting size: viewWillLayoutSubviews places everything from the view's actual
    // bounds.
    auto root = std::make_shared<ChooserBackdrop>(CGRect{{0, 0}, {390, 600}});
    root->setBackgroundColor(UIColor(0, 0.35));
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    // The controller owns the view tree and the tree owns these closures, so a strong capture here
    // or in the buttons would form a cycle and neither would be freed.
    root->clickedOutside = [weak] {
        if (auto self = weak.lock()) self->cancel();
    };
    panel_ = UIView::make({});
    panel_->accessibilityIdentifier = "picker.panel";
    panel_->setBackgroundColor(UIColor::systemBackground());
    panel_->layer().cornerRadius = 10;
    panel_->setClipsToBounds(true);
    root->panel = panel_;
    root->addSubview(panel_);

    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->accessibilityIdentifier = "picker.title";
    titleLabel_->setFont(UIFont::boldSystemFont(16));
    titleLabel_->textAlignment = NSTextAlignment::center;
    titleLabel_->setText(heading());
    pathLabel_ = std::make_shared<UILabel>();
    pathLabel_->accessibilityIdentifier = "picker.path";
    pathLabel_->setFont(UIFont::systemFont(13));
    pathLabel_->textColor = UIColor::secondaryLabel();
    pathLabel_->lineBreakMode = NSLineBreakMode::byTruncatingHead;

    cancelButton_ = UIButton::make(UIButton::ButtonType::system);
    cancelButton_->setTitle("Cancel");
    cancelButton_->accessibilityIdentifier = "picker.cancel";
    cancelButton_->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->cancel();
        },
        UIControlEvents::touchUpInside);
    openButton_ = UIButton::make(UIButton::ButtonType::system);
    openButton_->setTitle("Open");
    openButton_->accessibilityIdentifier = "picker.open";
    openButton_->titleLabel()->setFont(UIFont::boldSystemFont(15));
    openButton_->addTarget(
        [weak](UIControl&) {
            auto self = weak.lock();
            if (!self) return;
            // In folder mode Open picks the folder on show, not the highlighted row. In file mode
            // it acts on the highlighted row, which for a subfolder means opening it.
            if (self->picksFolders()) return self->pick({URL::fileURLWithPath(self->currentPath())});
            if (self->highlighted_ && *self->highlighted_ != kParentRow) self->activate(*self->highlighted_);
        },
        UIControlEvents::touchUpInside);

    // Ctrl+L: a path typed or pasted in place of the title.
    locationField_ = UITextField::make();
    locationField_->accessibilityIdentifier = "picker.location";
    locationField_->borderStyle = UITextField::BorderStyle::roundedRect;
    locationField_->font = UIFont::systemFont(14);
    locationField_->placeholder = "Type a path";
    locationField_->setHidden(true);
    locationField_->shouldReturn = [weak](UITextField& field) {
        auto self = weak.lock();
        return self && self->goToLocation(field.text().value_or(""));
    };

    divider_ = UIView::make({});
    divider_->setBackgroundColor(UIColor::separator());
    placesView_ = std::make_shared<UIScrollView>();
    placesView_->accessibilityIdentifier = "picker.places";
    placesView_->setBackgroundColor(UIColor::secondarySystemBackground());
    listView_ = std::make_shared<UIScrollView>();
    listView_->accessibilityIdentifier = "picker.list";
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{
             titleLabel_, locationField_, pathLabel_, cancelButton_, openButton_, divider_, placesView_, listView_})
        panel_->addSubview(view);
    setView(root);
    // The rebuilds come last because they use the finished views: rebuildRows also writes to the
    // path label and the Open button.
    rebuildPlaces();
    rebuildRows();
}

void UIDocumentPickerViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // showFolder also calls this method directly, and before loadView there is no panel to lay
    // out.
    if (!panel_) return;
    const CGRect b = view()->bounds();
    // A dialog on a desktop window; the whole window when it is phone-sized.
    const bool roomy = b.width() >= 640 && b.height() >= 480;
    // A window of 1280 by 800 gives a panel of 760 by 540 at (260, 130); one of 700 by 500 gives
    // 620 by 420, keeping 40 free on each side.
    const double w = roomy ? std::min(760.0, b.width() - 80) : b.width();
    const double h = roomy ? std::min(540.0, b.height() - 80) : b.height();
    panel_->setFrame({b.midX() - w / 2, b.midY() - h / 2, w, h});
    panel_->layer().cornerRadius = roomy ? 10 : 0;
    cancelButton_->setFrame({8, 6, 90, 40});
    openButton_->setFrame({w - 98, 6, 90, 40});
    // Each button ends 98 from its edge, so 104 leaves a gap of 6 on both sides and keeps the
    // title centred: a panel 760 wide gives it 552.
    titleLabel_->setFrame({104, 6, std::max(0.0, w - 208), 40});
    locationField_->setFrame({104, 8, std::max(0.0, w - 208), 36});
    pathLabel_->setFrame({16, kHeaderHeight, std::max(0.0, w - 32), kPathHeight});
    // 52 + 28 + 4 = 84, with the divider at 83 just above the two lists.
    const double top = kHeaderHeight + kPathHeight + 4;
    divider_->setFrame({0, top - 1, w, 1});
    // A phone-sized panel 390 wide gives the places 148.2 and leaves 241.8 for the list.
    const double side = roomy ? kPlacesWidth : std::min(kPlacesWidth, w * 0.38);
    placesView_->setFrame({0, top, side, std::max(0.0, h - top)});
    listView_->setFrame({side, top, std::max(0.0, w - side), std::max(0.0, h - top)});
    for (auto* scroll : {placesView_.get(), listView_.get()}) {
        const double width = scroll->bounds().width();
        // Every subview of the two scroll views is laid out as a row. moveHighlight repeats this
        // arithmetic, row 3 starting at 4 + 3 * 34 = 106, so the two must change together.
        double y = 4;
        for (const auto& row : scroll->subviews()) {
            row->setFrame({4, y, std::max(0.0, width - 8), kRowHeight});
            y += kRowHeight;
        }
        scroll->setContentSize({width, y + 4});
    }
}

// Setting directoryURL is what moves the chooser. Before the view is loaded that is enough, since
// loadView builds its rows from it. The highlight is dropped because its name belongs to the old
// folder.
void UIDocumentPickerViewController::showFolder(const URL& folder) {
    directoryURL = folder;
    highlighted_.reset();
    if (!panel_) return;
    rebuildRows();
    rebuildPlaces();
    listView_->setContentOffset({0, 0});
    // The new rows have no frames yet, so they are laid out here at once.
    viewWillLayoutSubviews();
}

void UIDocumentPickerViewController::showLocationField() {
    if (!locationField_ || finished_) return;
    titleLabel_->setHidden(true);
    locationField_->setHidden(false);
    locationField_->setText(currentPath());
    locationField_->becomeFirstResponder();
    // The whole path is selected, so typing or pasting replaces it.
    locationField_->setSelectedTextRange({0, locationField_->text()->size()});
}

// Resolves the typed text to an absolute path, then shows it if it is a folder, picks it if it is
// an offered file in file mode, or reports why not. The result is false in each case.
bool UIDocumentPickerViewController::goToLocation(const std::string& typed) {
    std::string path = typed;
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.front()))) path.erase(path.begin());
    if (path.empty()) return false;
    // The rfind from position 0 is a prefix test. "~/Docs" becomes home plus "/Docs"; "~name" is
    // not expanded and counts as relative to the folder on show.
    if (path == "~" || path.rfind("~/", 0) == 0) path = placeSources.home + path.substr(1);
    else if (path.front() != '/') path = (fs::path(currentPath()) / path).string();
    path = fs::path(path).lexically_normal().string();
    // Normalising keeps the final slash of "/docs/". It has to go, because the parent of "/docs/"
    // comes out as "/docs", while "/" itself must stay.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        locationField_->setHidden(true);
        titleLabel_->setHidden(false);
        showFolder(URL::fileURLWithPath(path));
        becomeFirstResponder();
        return false;  // the picker, not the page below, keeps the keys
    }
    const bool file = fs::exists(path, ec);
    if (file && !picksFolders() && offers(fs::path(path).filename().string())) {
        pick({URL::fileURLWithPath(path)});
        return false;
    }
    // Said where the path is shown; the field keeps the text to mend.
    pathLabel_->setText(!file ? "No folder or file at " + path
                        : picksFolders() ? "Not a folder: " + path
                                         : "Not a file this chooser opens: " + path);
    pathLabel_->textColor = UIColor::systemRed();
    pathLabel_->setNeedsDisplay();
    return false;
}

void UIDocumentPickerViewController::showParent() {
    const auto path = currentPath();
    if (!isRoot(path)) showFolder(URL::fileURLWithPath(parentOf(path)));
}

void UIDocumentPickerViewController::activate(const std::string& row) {
    if (row == kParentRow) return showParent();
    // The row may be a reference to the value in highlighted_, which showFolder resets, so the
    // path is built first and the row must not be read after that call.
    const auto path = (fs::path(currentPath()) / row).string();
    std::error_code ec;
    // The disk is asked again rather than the listing, so an entry replaced since the rows were
    // built is treated as what it is now.
    if (fs::is_directory(path, ec)) return showFolder(URL::fileURLWithPath(path));
    pick({URL::fileURLWithPath(path)});
}

// Moves through rowNames and stops at the ends without wrapping. With no highlight, or one whose
// row has gone, down starts at the first row and up at the last: of 5 rows, -1 then gives index 4,
// and a further +1 stays at 4.
void UIDocumentPickerViewController::moveHighlight(int by) {
    const auto rows = rowNames();
    if (rows.empty()) return;
    int index = -1;
    if (highlighted_)
        if (auto it = std::find(rows.begin(), rows.end(), *highlighted_); it != rows.end())
            index = int(it - rows.begin());
    index = index < 0 ? (by > 0 ? 0 : int(rows.size()) - 1) : std::clamp(index + by, 0, int(rows.size()) - 1);
    highlighted_ = rows[size_t(index)];
    if (!listView_) return;
    // The parent row's identifier is "picker.parent", not its row name, hence the translation. The
    // other rows get no background, which clears the previous highlight.
    for (const auto& view : listView_->subviews())
        view->setBackgroundColor(
            view->accessibilityIdentifier ==
                    (*highlighted_ == kParentRow ? std::string("picker.parent") : *highlighted_)
                ? std::optional<UIColor>(UIColor::systemBlue().withAlphaComponent(0.18))
                : std::nullopt);
    // In file mode the button's action ignores the parent row, so the button is disabled there.
    openButton_->setEnabled(picksFolders() || *highlighted_ != kParentRow);
    // Keep the highlighted row in sight.
    const double y = 4 + index * kRowHeight, visible = listView_->bounds().height();
    // Scrolls by the least needed: with 200 visible from offset 0, row 6 spans 208 to 242 and the
    // offset becomes 42.
    auto offset = listView_->contentOffset();
    if (y < offset.y)
        offset.y = y;
    else if (y + kRowHeight > offset.y + visible)
        offset.y = y + kRowHeight - visible;
    listView_->setContentOffset(listView_->clampedOffset(offset));
}

// The highlighted row goes first, so in folder mode Enter on a subfolder opens it, and the folder
// on show is picked only with nothing highlighted. In file mode Enter without a highlight does
// nothing.
void UIDocumentPickerViewController::chooseCurrent() {
    if (highlighted_) return activate(*highlighted_);
    if (picksFolders()) pick({URL::fileURLWithPath(currentPath())});
}

void UIDocumentPickerViewController::rebuildPlaces() {
    // Walks a copy, because removing a view changes the list of subviews.
    for (const auto& view : std::vector<std::shared_ptr<UIView>>(placesView_->subviews()))
        view->removeFromSuperview();
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    // Both sides are normalised before comparing, so "/home//me" still marks the place "/home/me"
    // as current.
    const auto shown = fs::path(currentPath()).lexically_normal();
    for (const auto& place : places()) {
        auto row =
            makeRow("place." + place.path, place.name, fs::path(place.path).lexically_normal() == shown);
        const URL url = URL::fileURLWithPath(place.path);
        row->addTarget(
            [weak, url](UIControl&) {
                if (auto self = weak.lock()) self->showFolder(url);
            },
            UIControlEvents::touchUpInside);
        placesView_->addSubview(row);
    }
}

void UIDocumentPickerViewController::rebuildRows() {
    // Also clears the red message that goToLocation may have left in this label.
    pathLabel_->setText(currentPath());
    pathLabel_->textColor = UIColor::secondaryLabel();
    for (const auto& view : std::vector<std::shared_ptr<UIView>>(listView_->subviews()))
        view->removeFromSuperview();
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    const bool folders = picksFolders();
    // rowNames returns bare names, so this list tells files from folders. It stays empty in folder
    // mode, where offeredFiles would return the subfolders and mark them as files.
    const auto files = folders ? std::vector<std::string>{} : offeredFiles();
    for (const auto& name : rowNames()) {
        const bool parent = name == kParentRow;
        const bool isFile = std::find(files.begin(), files.end(), name) != files.end();
        std::string shown = parent ? ".. (Parent Folder)" : isFile ? name : name + "/";
        // Only the shown text is cut, "report.pdf" to "report"; the identifier and the action keep
        // the full name, which activate needs to find the file.
        if (isFile && !shouldShowFileExtensions) shown = name.substr(0, name.rfind('.'));
        auto row = makeRow(parent ? "picker.parent" : name, shown, !isFile);
        row->addTarget(
            [weak, name](UIControl&) {
                if (auto self = weak.lock()) self->activate(name);
            },
            UIControlEvents::touchUpInside);
        listView_->addSubview(row);
    }
    // In file mode Open stays disabled until moveHighlight reaches a row other than the parent.
    openButton_->setEnabled(folders);
}
