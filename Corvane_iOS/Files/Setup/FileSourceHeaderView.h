#pragma once
// The section header of the set-up lists: one label with the group's title.

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

class FileSourceHeaderView : public UIView {
public:
    static constexpr const char* className = "FileSourceHeaderView";
    FileSourceHeaderView();
    // Registers the interface file; idempotent.
    static void registerNib();
    // A fresh header from the interface file.
    static std::shared_ptr<FileSourceHeaderView> instantiate();

    std::shared_ptr<UILabel> headerLabel;
    void layoutSubviews() override;
};
