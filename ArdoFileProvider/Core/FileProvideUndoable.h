#pragma once
// Undo of provider operations through an UndoManager: create, copy and link
// are undone by removing what they made, a move by moving back.

#include "ArdoFileProvider/Core/FileProviderOperations.h"
#include "Platform/Foundation/UndoManager.h"

class FileProvideUndoable : public virtual FileProviderOperations {
public:
    std::shared_ptr<UndoManager> undoManager() const;
    void setUndoManager(std::shared_ptr<UndoManager> manager);

    // The operation the progress carries, else false.
    bool canUndo(const std::shared_ptr<Progress>& handle) const;
    // True for create, copy, move and link.
    virtual bool canUndo(const FileOperationType& operation) const;

    // Records the inverse of a finished operation as one undo group named by
    // its action name; nothing without an undo manager or an inverse.
    void registerUndo(const FileOperationType& operation);
    // Gives the provider an undo manager of 10 levels when it has none.
    void setupUndoManager();

private:
    mutable std::mutex undoMutex_;
    std::shared_ptr<UndoManager> undoManager_;
};

// The undo target of one registered operation. Holds the provider weakly:
// an undo after the provider is gone does nothing.
class UndoBox {
public:
    UndoBox(std::weak_ptr<FileProvideUndoable> provider, FileOperationType operation,
            FileOperationType undoOperation);

    const std::weak_ptr<FileProvideUndoable> provider;
    const FileOperationType operation;
    const FileOperationType undoOperation;

    // Starts undoOperation on the provider (remove, or move without
    // overwrite), without a completion handler.
    void doSimpleOperation();
};
