/*
 * Turns a finished provider operation into its opposite and hands that to an UndoManager.
 * registerUndo picks the inverse and wraps it in an UndoBox; on undo the manager runs the block,
 * and doSimpleOperation starts the removal or move on the provider. undoMutex_ guards the manager
 * pointer, which setupUndoManager or setUndoManager must have filled before registerUndo, or
 * nothing is recorded.
 */
#include "ArdoFileProvider/Core/FileProvideUndoable.h"

std::shared_ptr<UndoManager> FileProvideUndoable::undoManager() const {
    std::lock_guard lock(undoMutex_);
    return undoManager_;
}

void FileProvideUndoable::setUndoManager(std::shared_ptr<UndoManager> manager) {
    std::lock_guard lock(undoMutex_);
    undoManager_ = std::move(manager);
}

bool FileProvideUndoable::canUndo(const std::shared_ptr<Progress>& handle) const {
    if (!handle) return false;
    auto operation =
        handle->userInfoValue<FileOperationType>(ProgressUserInfoKeys::fileProviderOperationTypeKey);
    // A progress without a stored operation gives false. The overload called here is virtual, so a
    // subclass's own rule holds for handles too.
    return operation && canUndo(*operation);
}

bool FileProvideUndoable::canUndo(const FileOperationType& operation) const {
    using Kind = FileOperationType::Kind;
    return operation.kind == Kind::create || operation.kind == Kind::copy || operation.kind == Kind::move ||
           operation.kind == Kind::link;
}

void FileProvideUndoable::registerUndo(const FileOperationType& operation) {
    auto manager = undoManager();
    if (!manager) return;
    using Kind = FileOperationType::Kind;
    std::optional<FileOperationType> inverse;
    switch (operation.kind) {
    case Kind::create:
    case Kind::link:
        inverse = FileOperationType::remove(operation.first);
        break;
    case Kind::copy:
        inverse = FileOperationType::remove(operation.second.value_or(""));
        break;
    case Kind::move:
        // A move from "a/x" to "b/x" is undone as a move from "b/x" to "a/x".
        inverse = FileOperationType::move(operation.second.value_or(""), operation.first);
        break;
    default:
        return;
    }
    auto self = std::dynamic_pointer_cast<FileProvideUndoable>(shared_from_this());
    auto box = std::make_shared<UndoBox>(self, operation, *inverse);
    manager->beginUndoGrouping();
    // The block owns the box, and the box holds the provider weakly, so a recorded undo does not
    // keep the provider alive.
    manager->registerUndo(box, [box] { box->doSimpleOperation(); });
    manager->setActionName(operation.actionName());
    manager->endUndoGrouping();
}

void FileProvideUndoable::setupUndoManager() {
    // Check and creation share one lock, so two simultaneous callers end up with a single manager.
    std::lock_guard lock(undoMutex_);
    if (undoManager_) return;
    undoManager_ = std::make_shared<UndoManager>();
    undoManager_->setLevelsOfUndo(10);
}

UndoBox::UndoBox(std::weak_ptr<FileProvideUndoable> provider, FileOperationType operation,
                 FileOperationType undoOperation)
    : provider(std::move(provider)), operation(std::move(operation)),
      undoOperation(std::move(undoOperation)) {}

void UndoBox::doSimpleOperation() {
    auto strong = provider.lock();
    if (!strong) return;
    using Kind = FileOperationType::Kind;
    if (undoOperation.kind == Kind::remove)
        strong->removeItem(undoOperation.first, nullptr);
    else if (undoOperation.kind == Kind::move && undoOperation.second)
        strong->moveItem(undoOperation.first, *undoOperation.second, false, nullptr);
}
