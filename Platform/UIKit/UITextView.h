#pragma once
// A read-only text view: wrapped text in one font and colour with pictures placed in it
// (attachments, each taking one character place on its line), scrolling when it is longer
// than the view. The selected range is a byte range of the text; with nothing selected it
// is {0, 0}, the start. Editing is not offered. Main thread only.

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIScrollView.h"

#include <memory>
#include <string>
#include <vector>

class UIImage;

struct NSRange {
    size_t location = 0, length = 0;
};

struct NSTextAttachment {
    std::shared_ptr<UIImage> image;
    // Drawn at this size (the picture's own size when zero), its bottom on the text's baseline.
    CGSize size;
};

class UITextView : public UIScrollView {
public:
    explicit UITextView(const CGRect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    UIFont font() const { return font_; }
    void setFont(const UIFont& font);
    UIColor textColor = UIColor::label();
    NSTextAlignment textAlignment = NSTextAlignment::natural;
    bool isEditable = false;
    UIEdgeInsets textContainerInset{8, 5, 8, 5};
    NSRange selectedRange;

    // Inserts the picture at a byte offset of the text (clamped to its end, moved back to the
    // start of a character); the text after it moves on, as do later attachments.
    void insertAttachment(const NSTextAttachment& attachment, size_t location);
    struct Placed {
        size_t location;
        NSTextAttachment attachment;
    };
    const std::vector<Placed>& attachments() const { return attachments_; }
    // Where an attachment is drawn, in the view's content coordinates; empty when none.
    CGRect attachmentFrame(size_t index) const;

    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;
    void setContentOffset(CGPoint offset, bool animated = false) override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& s) const override;

private:
    std::string text_;
    UIFont font_ = UIFont::systemFont(17);
    std::vector<Placed> attachments_;
};
