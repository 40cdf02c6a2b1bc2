/*
 * Puts a spinner over a given view and takes it away again, both through blocks on the main queue
 * that hold only weak references, so a queued call neither keeps a closed screen alive nor acts on
 * one that is gone.
 */
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"

#include "Platform/Dispatch/DispatchQueue.h"

void CXDataLoadingView::show(const std::shared_ptr<UIView>& in) {
    std::weak_ptr<UIView> weakSelf = UIView::shared();
    std::weak_ptr<UIView> target = in;
    DispatchQueue::main()->async([weakSelf, target] {
        auto self = std::static_pointer_cast<CXDataLoadingView>(weakSelf.lock());
        auto view = target.lock();
        if (!self || !view) return;
        view->addSubview(self);
        self->setFrame(view->bounds());
        startRotating(*self->loadingImgView);
    });
}

void CXDataLoadingView::hide() {
    std::weak_ptr<UIView> weakSelf = UIView::shared();
    DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->removeFromSuperview();
    });
}

void CXDataLoadingView::layoutSubviews() {
    CGRect b = bounds();
    loadingImgView->setFrame({b.midX() - 18, b.midY() - 18, 36, 36});
}
