#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/AlertButtons.h"
#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Corvane_iOS/SharedUI/TextAlertWiring.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <mutex>

namespace {

std::vector<std::shared_ptr<UIView>> build() {
    auto& scenes = UIApplication::shared().connectedScenes();
    const CGSize size = scenes.empty() ? CGSize{390, 844} : scenes.front()->size();
    auto alert = std::make_shared<RenameFileSourceAlert>(CGRect{0, 0, size.width, size.height});
    dimAlertBackdrop(*alert);
    auto card = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 176});
    auto heading = alertHeading(localized("Menu.FileSource.Rename"));
    auto field = alertTextField({20, 60, 260, 40}, "renamesource.field");
    auto cancel = alertButton("renamesource.cancel", localized("Alert.Action.Cancel"), false);
    cancel->setFrame({20, 116, 124, 40});
    auto save = alertButton("renamesource.primary", localized("Playlist.New.Save"), true);
    save->setFrame({156, 116, 124, 40});
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, field, cancel, save})
        card->addSubview(v);
    alert->alertView = card;
    alert->bottomConstraint = std::make_shared<NSLayoutConstraint>(0, alert.get());
    alert->addSubview(card);
    alert->nameTextfield = field;
    alert->saveBtn = save;
    wireTextAlert(alert, *field, *save, *cancel, &RenameFileSourceAlert::nameTextChangedAction,
                  &RenameFileSourceAlert::saveAction, &RenameFileSourceAlert::cancelAction);
    return {alert};
}

} // namespace

void RenameFileSourceAlert::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, build); });
}

void RenameFileSourceAlert::show(const FileSource& source) {
    fileSource = source;
    if (auto field = nameTextfield.lock()) field->setText(source.name);
    updateSaveButton();
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    if (auto field = nameTextfield.lock()) field->becomeFirstResponder();
}

void RenameFileSourceAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void RenameFileSourceAlert::updateSaveButton() {
    auto field = nameTextfield.lock();
    if (auto save = saveBtn.lock()) save->setEnabled(field && hasContent(field->text()));
}

void RenameFileSourceAlert::nameTextChangedAction(UITextField&) {
    updateSaveButton();
}

void RenameFileSourceAlert::cancelAction() {
    dismiss();
}

void RenameFileSourceAlert::saveAction() {
    auto field = nameTextfield.lock();
    if (!fileSource || !field || !hasContent(field->text())) return;
    auto renamed = *fileSource;
    renamed.name = trimmed(*field->text());
    LocalDBManager::shared().updateFileSource(renamed);
    NotificationCenter::defaultCenter()->post(kFileSourceChanged);
    dismiss();
}
