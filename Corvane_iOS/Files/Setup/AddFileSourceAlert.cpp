#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/AlertButtons.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/TextAlertWiring.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <mutex>

namespace {

// The scraper's walk starts once the list screens have taken in the new source.
constexpr double kWalkDelay = 1.0;

std::vector<std::shared_ptr<UIView>> build() {
    auto& scenes = UIApplication::shared().connectedScenes();
    const CGSize size = scenes.empty() ? CGSize{390, 844} : scenes.front()->size();
    auto alert = std::make_shared<AddFileSourceAlert>(CGRect{0, 0, size.width, size.height});
    dimAlertBackdrop(*alert);
    auto card = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 176});
    auto heading = alertHeading(localized("FileSource.Add.Title"));
    auto field = alertTextField({20, 60, 260, 40}, "addsource.field");
    field->placeholder = localized("FileSource.Add.NamePlaceholder");
    auto cancel = alertButton("addsource.cancel", localized("Alert.Action.Cancel"), false);
    cancel->setFrame({20, 116, 124, 40});
    auto save = alertButton("addsource.primary", localized("Playlist.New.Save"), true);
    save->setFrame({156, 116, 124, 40});
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, field, cancel, save})
        card->addSubview(v);
    alert->alertView = card;
    alert->bottomConstraint = std::make_shared<NSLayoutConstraint>(0, alert.get());
    alert->addSubview(card);
    alert->nameTextfield = field;
    alert->saveBtn = save;
    wireTextAlert(alert, *field, *save, *cancel, &AddFileSourceAlert::textDidChanged,
                  &AddFileSourceAlert::confirmAction, &AddFileSourceAlert::cancelAction);
    return {alert};
}

} // namespace

void AddFileSourceAlert::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, build); });
}

void AddFileSourceAlert::show(const FileSourceProvider& provider, const std::string& suggested,
                              const std::optional<std::string>& shareName, const std::optional<std::string>& place) {
    auto field = nameTextfield.lock();
    if (field) field->setText(suggested);
    fileSourceProvider = provider;
    name = suggested;
    share = shareName;
    path = place;
    if (field) textDidChanged(*field);
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    if (field) field->becomeFirstResponder();
}

void AddFileSourceAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void AddFileSourceAlert::textDidChanged(UITextField& sender) {
    if (auto save = saveBtn.lock()) save->setEnabled(hasContent(sender.text()));
}

void AddFileSourceAlert::cancelAction() {
    dismiss();
    if (fileSourceCanceled) fileSourceCanceled();
}

void AddFileSourceAlert::confirmAction() {
    dismiss();
    auto field = nameTextfield.lock();
    if (!path || !fileSourceProvider || !field || !hasContent(field->text())) return;
    const auto trimmedName = trimmed(*field->text());
    std::vector<FileSource> before;
    if (auto all = LocalDBManager::shared().fetchAllFileSources()) before = *all;
    auto stored = LocalDBManager::shared().addFileSource(trimmedName, *path, *fileSourceProvider, share);
    if (!stored) return;
    if (fileSourceAdded) fileSourceAdded();
    // A place that is a source already stays that source (walked again): without a word the add
    // would seem lost.
    if (std::any_of(before.begin(), before.end(), [&](const FileSource& s) { return s.id == stored->id; })) {
        std::string message = localized("FileSource.Add.AlreadyThere");
        if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, stored->name);
        CXAlert::show(std::nullopt, message, CXAlertType::info, std::nullopt, std::nullopt, std::nullopt,
                      false);
    }
    NotificationCenter::defaultCenter()->post(kFileSourceChanged);
    const FileSource source = *stored;
    DispatchQueue::main()->asyncAfter(kWalkDelay, [source] {
        MediaScrapper::shared().searchMediaFilesInSource(source.providerType, source);
    });
}
