/*
 * Builds the Files tab's navigation controller around the storyboard's sources list, or around one
 * made in code when the storyboard or its scene can't be had, and styles its bar once loaded.
 */
#include "Corvane_iOS/Files/FilesNC.h"

#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/SharedUI/AppNavigationBarAppearance.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIStoryboard.h"

std::shared_ptr<FilesNC> FilesNC::make() {
    ensureInterfaceFilesRegistered();
    auto storyboard = UIStoryboard::named("Files");
    auto root = storyboard ? storyboard->instantiateViewController("FileSourcesVC") : nullptr;
    return std::make_shared<FilesNC>(root ? root : FileSourcesVC::make());
}

void FilesNC::viewDidLoad() {
    UINavigationController::viewDidLoad();
    applyAppNavigationBarAppearance(*navigationBar());
}
