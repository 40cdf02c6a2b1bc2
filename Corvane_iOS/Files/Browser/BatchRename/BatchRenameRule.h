#pragma once
// The rule of a batch rename and the name it gives each item. Pure computation: the preview,
// the save check and the run all call newFileName, so what the user sees is what is sent.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class BatchRenameModeType { add, alernate, formatting, regularExpression };
enum class BatchRenameNamePositionType { after, before };
enum class BatchRenameMenuType { mode, namePosition };
enum class BatchRenameTextType : int {
    addText = 0,
    query = 1,
    replaceWith = 2,
    customFormat = 3,
    startIndex = 4,
    fixedLength = 5,
    regularExpression = 6,
};

namespace BatchRename {
inline constexpr BatchRenameModeType allModes[] = {BatchRenameModeType::add, BatchRenameModeType::alernate,
                                                   BatchRenameModeType::formatting,
                                                   BatchRenameModeType::regularExpression};
inline constexpr BatchRenameNamePositionType allPositions[] = {BatchRenameNamePositionType::after,
                                                               BatchRenameNamePositionType::before};
// A file name cannot be longer, so neither can a number's width.
inline constexpr int maxFixedLength = 255;

std::optional<BatchRenameTextType> textType(int raw);
std::string titleKey(BatchRenameModeType mode);
std::string titleKey(BatchRenameNamePositionType position);
std::string titleKey(BatchRenameTextType type);
std::string title(BatchRenameModeType mode);
std::string title(BatchRenameNamePositionType position);
std::string title(BatchRenameTextType type);
// The placeholder shown in an empty rule row.
std::string placeholder(BatchRenameTextType type);
// The two number rows take digits only.
bool isNumeric(BatchRenameTextType type);
// Whether an edit that inserts `replacement` into a row of this type is taken (typing and
// pasting alike; a deletion always is).
bool acceptsInput(BatchRenameTextType type, std::string_view replacement);

struct NameParts {
    std::string base;
    std::string extension;
};
// Path-extension rules: text after the last dot; a leading-only dot or a final dot gives none.
NameParts splitName(std::string_view name);
// A name starting with "." hides the item on most drives.
bool isHiddenName(std::string_view name);
// Names that would leave the folder ("/", ".", "..") or cut a path short (NUL) are refused
// before anything is sent.
bool isAcceptableFileName(std::string_view name);
// The clash test of a batch: equal text, canonically equivalent forms counting as equal.
bool sameName(std::string_view a, std::string_view b);
} // namespace BatchRename

// The rule fields of the batch rename screen with their values at creation.
struct BatchRenameRule {
    BatchRenameModeType renameModeType = BatchRenameModeType::add;
    BatchRenameNamePositionType namePositionType = BatchRenameNamePositionType::before;
    std::string addText;
    std::string queryText;
    std::string replaceText;
    std::string regexText;
    std::string customFormatText;
    std::string startIndexText = "1";
    std::string fixedLengthText = "2";

    // The new name of an item at `index` of the batch.
    std::string newFileName(std::string_view name, bool isDirectory, size_t index) const;
    // What the preview row shows: the new name, except for numbering without custom text,
    // which would rename nothing.
    std::string previewText(std::string_view name, bool isDirectory, size_t index) const;
    // Nothing to do: every text that drives a mode is empty.
    bool isEmpty() const;

    std::string& text(BatchRenameTextType type);
    const std::string& text(BatchRenameTextType type) const;
    // The zero-padded width numbering uses, capped at maxFixedLength.
    int numberWidth() const;

    // A different mode clears the texts (calling `assigned` after each of the seven), then
    // sets the mode and its position. Returns false when `mode` is already current.
    template <class F> bool changeMode(BatchRenameModeType mode, F&& assigned) {
        if (mode == renameModeType) return false;
        for (std::string* t : {&addText, &queryText, &replaceText, &customFormatText, &regexText}) {
            t->clear();
            assigned();
        }
        startIndexText = "1";
        assigned();
        fixedLengthText = "2";
        assigned();
        renameModeType = mode;
        if (mode == BatchRenameModeType::add) namePositionType = BatchRenameNamePositionType::before;
        if (mode == BatchRenameModeType::formatting) namePositionType = BatchRenameNamePositionType::after;
        return true;
    }
};
