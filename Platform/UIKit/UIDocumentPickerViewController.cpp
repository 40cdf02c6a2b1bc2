#include "Platform/UIKit/UIDocumentPickerViewController.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIButton.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {
std::string lowerExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}
} // namespace

UIDocumentPickerViewController::UIDocumentPickerViewController(std::vector<UTType> contentTypes, bool asCopy)
    : contentTypes_(std::move(contentTypes)), asCopy_(asCopy) {}

bool UIDocumentPickerViewController::offers(const std::string& fileName) const {
    std::string ext = lowerExtension(fileName);
    return !ext.empty() && std::any_of(contentTypes_.begin(), contentTypes_.end(),
                                       [&](const UTType& t) { return t.preferredFilenameExtension == ext; });
}

std::vector<std::string> UIDocumentPickerViewController::offeredFiles() const {
    std::vector<std::string> names;
    if (!directoryURL) return names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directoryURL->path(), ec))
        if (entry.is_regular_file(ec) && offers(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void UIDocumentPickerViewController::pick(const std::vector<URL>& files) {
    std::vector<URL> picked;
    for (const auto& file : files) {
        if (!file.isFileURL() || !offers(file.lastPathComponent())) continue;
        if (!asCopy_) {
            picked.push_back(file);
        } else {
            // Each pick gets a folder of its own, so equal names never meet.
            auto folder = std::filesystem::path(FileManager::defaultManager().temporaryDirectory()) /
                          ("Inbox-" + UUID().uuidString());
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            auto copy = folder / file.lastPathComponent();
            if (!ec && std::filesystem::copy_file(file.path(), copy, ec) && !ec)
                picked.push_back(URL::fileURLWithPath(copy.string()));
        }
        if (!allowsMultipleSelection) break;
    }
    auto keep = shared();
    dismiss(true);
    if (auto d = delegate.lock()) {
        if (picked.empty()) d->documentPickerWasCancelled(*this);
        else d->documentPickerDidPickDocumentsAtURLs(*this, picked);
    }
}

void UIDocumentPickerViewController::cancel() {
    auto keep = shared();
    dismiss(true);
    if (auto d = delegate.lock()) d->documentPickerWasCancelled(*this);
}

void UIDocumentPickerViewController::loadView() {
    auto root = UIView::make({{0, 0}, {390, 600}});
    root->setBackgroundColor(UIColor::systemBackground());
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    double y = 60;
    for (const auto& name : offeredFiles()) {
        auto row = UIButton::make(UIButton::ButtonType::system);
        std::string shown = name;
        if (!shouldShowFileExtensions) shown = name.substr(0, name.rfind('.'));
        row->setTitle(shown);
        row->accessibilityIdentifier = name;
        row->setFrame({{16, y}, {358, 44}});
        URL url = URL::fileURLWithPath((std::filesystem::path(directoryURL->path()) / name).string());
        row->addTarget(
            [weak, url](UIControl&) {
                if (auto self = weak.lock()) self->pick({url});
            },
            UIControlEvents::touchUpInside);
        root->addSubview(row);
        y += 44;
    }
    setView(root);
}
