#pragma once
// The file picker. Where the host has turned on the desktop's own chooser (its portal), that is
// asked first and what the user chooses there is picked; this controller's own chooser stays only
// when no portal answers. The own chooser covers the window with a panel: a title, Cancel and
// Open, the folder shown and its path, a parent entry up to "/", the places a desktop offers
// (FileChooserPlaces.h) and the folder's rows: its folders (hidden ones left out), then, when
// files are asked for, the files of its content types. A click on a folder goes into it, on a
// file picks it; "Open" picks the folder shown (picking folders) or the highlighted file. Escape,
// Cancel and a click beside the panel cancel; the arrow keys move the highlight and Enter takes
// it (or, picking folders, the folder shown); Ctrl+L takes a typed or pasted path. Opened "as a copy", a picked file is handed over as
// a copy in a private temporary folder; a folder is always handed over in place. Without a
// start folder it opens where the last pick was made, else on the home folder. Main thread only.

#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/FileChooserPlaces.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UTType.h"

#include <optional>
#include <vector>

class UIButton;
class UILabel;
class UIScrollView;
class UITextField;
class UIDocumentPickerViewController;

class UIDocumentPickerDelegate {
public:
    virtual ~UIDocumentPickerDelegate() = default;
    virtual void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                                      const std::vector<URL>& urls) = 0;
    virtual void documentPickerWasCancelled(UIDocumentPickerViewController&) {}
};

class UIDocumentPickerViewController : public UIViewController {
public:
    UIDocumentPickerViewController(std::vector<UTType> contentTypes, bool asCopy);

    const std::vector<UTType>& contentTypes() const { return contentTypes_; }
    bool asCopy() const { return asCopy_; }
    std::weak_ptr<UIDocumentPickerDelegate> delegate;
    bool allowsMultipleSelection = false;
    bool shouldShowFileExtensions = false;
    std::optional<URL> directoryURL;
    // Where the places come from; the process's own unless a test sets others before showing.
    FileChooserPlaceSources placeSources = FileChooserPlaceSources::system();

    // Whether the picker offers a file of this name.
    bool offers(const std::string& fileName) const;
    bool picksFolders() const;
    // The offered files (or, picking folders, the folders) of the folder shown, by name.
    std::vector<std::string> offeredFiles() const;
    // The folders of the folder shown that the list goes into, hidden ones left out, by name.
    std::vector<std::string> subfolders() const;
    std::vector<FileChooserPlace> places() const { return placeSources.places(); }
    // The chooser's heading: the controller's title, else "Choose a Folder" or "Choose a File".
    std::string heading() const;
    // The folder shown: the start folder, else the home folder, else "/".
    std::string currentPath() const;

    // Shows `folder` (its rows, its path); the parent entry and the places call it too.
    void showFolder(const URL& folder);
    void showParent();
    // The row the arrow keys highlight: a name of the list, or ".." for the parent entry.
    const std::optional<std::string>& highlightedRow() const { return highlighted_; }
    void moveHighlight(int by);
    // Enter: the highlighted row's action, else (picking folders) the folder shown.
    void chooseCurrent();
    // Ctrl+L: the path field in place of the title, holding the folder shown, all selected.
    void showLocationField();
    // Return in the path field: a folder is shown, a file the chooser opens is picked ("~" is
    // the home, a relative path starts at the folder shown); anything else is said in the path
    // line and the field keeps its text. Answers whether the field should let go of the keys.
    bool goToLocation(const std::string& typed);
    // The folder of the last pick while it exists: where a chooser with no start folder opens.
    static std::optional<std::string> lastChosenFolder();

    // The user's pick: dismisses the picker and hands the files (copies, when opened so) to the
    // delegate. Files it does not offer are left out; nothing left is a cancel. With multiple
    // selection off only the first counts.
    void pick(const std::vector<URL>& files);
    void cancel();

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;
    void pressesBegan(const UIKey& key) override;

private:
    void rebuildRows();
    void rebuildPlaces();
    std::vector<std::string> rowNames() const;
    void activate(const std::string& row);
    std::vector<UTType> contentTypes_;
    bool asCopy_;
    bool askedDesktop_ = false;
    bool finished_ = false;
    std::optional<std::string> highlighted_;
    std::shared_ptr<UIView> panel_;
    std::shared_ptr<UILabel> titleLabel_, pathLabel_;
    std::shared_ptr<UITextField> locationField_;
    std::shared_ptr<UIButton> cancelButton_, openButton_;
    std::shared_ptr<UIScrollView> placesView_, listView_;
    std::shared_ptr<UIView> divider_;
};
