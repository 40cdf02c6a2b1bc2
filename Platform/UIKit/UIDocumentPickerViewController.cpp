#include "Platform/UIKit/UIDocumentPickerViewController.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/DesktopFileChooser.h"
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

bool UIDocumentPickerViewController::picksFolders() const {
    return std::find(contentTypes_.begin(), contentTypes_.end(), UTType::folder()) != contentTypes_.end();
}

bool UIDocumentPickerViewController::offers(const std::string& fileName) const {
    std::string ext = lowerExtension(fileName);
    return !ext.empty() && std::any_of(contentTypes_.begin(), contentTypes_.end(),
                                       [&](const UTType& t) { return t.preferredFilenameExtension == ext; });
}

std::vector<std::string> UIDocumentPickerViewController::offeredFiles() const {
    std::vector<std::string> names;
    if (!directoryURL) return names;
    std::error_code ec;
    const bool folders = picksFolders();
    for (const auto& entry : std::filesystem::directory_iterator(directoryURL->path(), ec)) {
        const auto name = entry.path().filename().string();
        if (folders ? entry.is_directory(ec) && name.front() != '.' : entry.is_regular_file(ec) && offers(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void UIDocumentPickerViewController::pick(const std::vector<URL>& files) {
    std::vector<URL> picked;
    const bool folders = picksFolders();
    for (const auto& file : files) {
        if (!file.isFileURL()) continue;
        if (folders) {
            std::error_code ec;
            if (!std::filesystem::is_directory(file.path(), ec)) continue;
            picked.push_back(file);
        } else if (!offers(file.lastPathComponent())) {
            continue;
        } else if (!asCopy_) {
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

void UIDocumentPickerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (askedDesktop_ || !DesktopFileChooser::isEnabled()) return;
    askedDesktop_ = true;
    DesktopFileChooser::Options options;
    options.directory = picksFolders();
    options.multiple = allowsMultipleSelection;
    options.title = options.directory ? "Choose a folder" : "Choose a file";
    if (directoryURL) options.currentFolder = directoryURL->path();
    if (!options.directory)
        for (const auto& type : contentTypes_)
            if (!type.preferredFilenameExtension.empty()) options.patterns.push_back("*." + type.preferredFilenameExtension);
    std::weak_ptr<UIDocumentPickerViewController> weak = std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    DesktopFileChooser::open(options, [weak](std::optional<std::vector<URL>> chosen) {
        auto self = weak.lock();
        // Gone, or no chooser: the list is what the user sees.
        if (!self || !chosen || !self->presentingViewController()) return;
        if (chosen->empty()) self->cancel();
        else self->pick(*chosen);
    });
}

void UIDocumentPickerViewController::loadView() {
    auto root = UIView::make({{0, 0}, {390, 600}});
    root->setBackgroundColor(UIColor::systemBackground());
    addRows(*root);
    setView(root);
}

void UIDocumentPickerViewController::addRows(UIView& root) {
    std::weak_ptr<UIDocumentPickerViewController> weak =
        std::static_pointer_cast<UIDocumentPickerViewController>(shared());
    const bool folders = picksFolders();
    double y = 60;
    if (folders && directoryURL) {
        auto open = UIButton::make(UIButton::ButtonType::system);
        open->setTitle("Open");
        open->accessibilityIdentifier = "picker.open";
        open->setFrame({{294, 12}, {80, 44}});
        open->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock(); self && self->directoryURL) self->pick({*self->directoryURL});
            },
            UIControlEvents::touchUpInside);
        root.addSubview(open);
    }
    for (const auto& name : offeredFiles()) {
        auto row = UIButton::make(UIButton::ButtonType::system);
        std::string shown = name;
        if (!shouldShowFileExtensions && !folders) shown = name.substr(0, name.rfind('.'));
        row->setTitle(shown);
        row->accessibilityIdentifier = name;
        row->setFrame({{16, y}, {358, 44}});
        URL url = URL::fileURLWithPath((std::filesystem::path(directoryURL->path()) / name).string());
        row->addTarget(
            [weak, url](UIControl&) {
                auto self = weak.lock();
                if (!self) return;
                if (!self->picksFolders()) return self->pick({url});
                // Into the folder: its rows replace these.
                self->directoryURL = url;
                auto root = self->view();
                const auto rows = root->subviews();
                for (const auto& subview : rows)
                    subview->removeFromSuperview();
                self->addRows(*root);
            },
            UIControlEvents::touchUpInside);
        root.addSubview(row);
        y += 44;
    }
}
