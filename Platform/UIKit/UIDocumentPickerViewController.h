#pragma once
// The file picker: lists the files of its folder whose extension is one of its content types;
// a tap on a file picks it. Opened "as a copy", the pick hands over a copy in a private
// temporary folder, so the original is never touched. With the folder type it picks folders
// instead: their rows open them, and "Open" picks the folder shown; a folder is always handed
// over in place. Where the host has turned on the desktop's own chooser, it is asked first, and
// what the user chooses there is picked; the list stays only when no chooser answers. Main
// thread only.

#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UTType.h"
#include "Platform/UIKit/UIViewController.h"

#include <vector>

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

    // Whether the picker offers a file of this name.
    bool offers(const std::string& fileName) const;
    bool picksFolders() const;
    // The offered files (or, picking folders, the folders) of the start folder, by name.
    std::vector<std::string> offeredFiles() const;
    // The user's pick: dismisses the picker and hands the files (copies, when opened so) to the
    // delegate. Files it does not offer are left out; nothing left is a cancel. With multiple
    // selection off only the first counts.
    void pick(const std::vector<URL>& files);
    void cancel();

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void addRows(UIView& root);
    std::vector<UTType> contentTypes_;
    bool asCopy_;
    bool askedDesktop_ = false;
};
