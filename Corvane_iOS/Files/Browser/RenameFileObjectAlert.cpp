/*
 * Builds the rename dialog in code and runs it from opening to the hand-over of the new name.
 * registerNib ties build() to the class name, so loading that interface file yields an alert
 * already holding its card, label, field and buttons. show() fills these from the file object,
 * sets the state of the save button and places the caret, and each edit goes through
 * nameChangedAction to updateSaveButton. Confirming passes the trimmed name to confirmAction and
 * then closes, while cancelling just closes.
 */
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameRule.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/AlertButtons.h"
#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Corvane_iOS/SharedUI/TextAlertWiring.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <mutex>

namespace {

std::vector<std::shared_ptr<UIView>> build() {
    auto& scenes = UIApplication::shared().connectedScenes();
    // With no scene connected yet the alert is built for 390 by 844 points, so building it doesn't
    // depend on a window.
    const CGSize size = scenes.empty() ? CGSize{390, 844} : scenes.front()->size();
    auto alert = std::make_shared<RenameFileObjectAlert>(CGRect{0, 0, size.width, size.height});
    dimAlertBackdrop(*alert);
    auto card = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 204});
    auto heading = alertHeading(localized("FileAction.Rename"));
    auto original = UILabel::make();
    original->setFont(UIFont::systemFont(13));
    original->textColor = UIColor::secondaryLabel();
    original->textAlignment = NSTextAlignment::center;
    original->setFrame({20, 50, 260, 20});
    original->accessibilityIdentifier = "renamefile.original";
    auto field = alertTextField({20, 84, 260, 40}, "renamefile.field");
    auto cancel = alertButton("renamefile.cancel", localized("Alert.Action.Cancel"), false);
    cancel->setFrame({20, 144, 124, 40});
    auto save = alertButton("renamefile.primary", localized("Playlist.New.Save"), true);
    save->setFrame({156, 144, 124, 40});
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, original, field, cancel, save})
        card->addSubview(v);
    alert->alertView = card;
    alert->bottomConstraint = std::make_shared<NSLayoutConstraint>(0, alert.get());
    alert->addSubview(card);
    // The alert holds the label, field and button weakly. The card owns them as subviews, so they
    // must be added to it before the local pointers here go away.
    alert->originalFileNameLabel = original;
    alert->nameTextfield = field;
    alert->saveBtn = save;
    wireTextAlert(alert, *field, *save, *cancel, &RenameFileObjectAlert::nameChangedAction,
                  &RenameFileObjectAlert::confirm, &RenameFileObjectAlert::cancelAction);
    return {alert};
}

// Counts Unicode scalars by skipping UTF-8 continuation bytes (10xxxxxx): "é.txt" has 6 bytes but
// counts 5. The caret offset in show() is worked out from these counts, not from bytes.
size_t scalarCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

void RenameFileObjectAlert::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, build); });
}

void RenameFileObjectAlert::show(std::shared_ptr<FileObject> object) {
    fileObject = std::move(object);
    const std::string name = fileObject ? fileObject->name() : std::string();
    if (auto label = originalFileNameLabel.lock()) label->setText(name);
    auto field = nameTextfield.lock();
    if (field) field->setText(name);
    // Setting a field's text from code sends no editing event in UIKit, so the button's state is
    // worked out here.
    updateSaveButton();
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    if (!field) return;
    field->becomeFirstResponder();
    // The caret goes before the extension, so typing changes the name and keeps the kind.
    auto extension = BatchRename::splitName(name).extension;
    // For "photo.jpg" with the extension "jpg" the caret lands at 9 - 3 - 1 = 5, where the 1 is
    // the dot. Folders and names without an extension keep the caret where the field put it.
    if (fileObject && !fileObject->isDirectory() && !extension.empty())
        field->setSelectedTextRange({scalarCount(name) - scalarCount(extension) - 1, 0});
}

void RenameFileObjectAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void RenameFileObjectAlert::updateSaveButton() {
    auto field = nameTextfield.lock();
    if (auto save = saveBtn.lock()) save->setEnabled(field && hasContent(field->text()));
}

void RenameFileObjectAlert::nameChangedAction() {
    updateSaveButton();
}

void RenameFileObjectAlert::cancelAction() {
    dismiss();
}

void RenameFileObjectAlert::confirm() {
    auto field = nameTextfield.lock();
    // A missing field or text gives an empty name, which still reaches confirmAction.
    std::string name = trimmed(field ? field->text().value_or("") : "");
    if (confirmAction) confirmAction(name);
    dismiss();
}
