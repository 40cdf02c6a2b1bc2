/*
 * Builds the two kinds of rule cell in code and hands UINib a builder for each under a fixed name,
 * so a table can load them as if from an interface file. A builder wires a cell's views;
 * awakeFromNib then adds what needs the finished cell. The owner sets the current value and the
 * callbacks and then the type, which fills in the titles, the keyboard or the menu. Edits come
 * back through the callbacks together with the text type, the mode or the position they belong to.
 */
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameCells.h"

#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {

// The outlets are weak, so the content view is what keeps the label and the field alive once this
// function returns. They have to be added as subviews before the local pointers go.
std::shared_ptr<BatchRenameTextCell> buildTextCell() {
    auto cell = std::make_shared<BatchRenameTextCell>();
    auto title = UILabel::make();
    title->setFont(UIFont::systemFont(15));
    title->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    auto field = UITextField::make();
    field->font = UIFont::systemFont(15);
    field->textAlignment = NSTextAlignment::right;
    field->accessibilityIdentifier = "batchrename.text";
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(field);
    cell->textNameLabel = title;
    cell->contentTextLabel = field;
    // The cell owns the field through its content view and the field owns this handler. A strong
    // pointer here would close that circle and the cell would never be freed.
    std::weak_ptr<BatchRenameTextCell> weak = cell;
    field->addTarget(
        [weak](UIControl&) {
            if (auto c = weak.lock()) c->renameTextDidChanged();
        },
        UIControlEvents::editingChanged);
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    return cell;
}

// As in buildTextCell, the content view owns the button and menuBtn only refers to it. The menu
// itself is made later, by reloadMenu.
std::shared_ptr<BatchRenameMenuCell> buildMenuCell() {
    auto cell = std::make_shared<BatchRenameMenuCell>();
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->accessibilityIdentifier = "batchrename.menu";
    cell->contentView()->addSubview(button);
    cell->menuBtn = button;
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    return cell;
}

} // namespace

BatchRenameTextCell::BatchRenameTextCell() : UITableViewCell({0, 0, 390, 50}) {}

// Runs once the builder has set the outlets. The filter is installed here because shared() needs a
// cell that a shared pointer already owns, which is not yet so in the constructor.
void BatchRenameTextCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    auto field = contentTextLabel.lock();
    if (!field) return;
    std::weak_ptr<BatchRenameTextCell> weak = std::static_pointer_cast<BatchRenameTextCell>(shared());
    field->shouldChangeCharacters = [weak](UITextField&, UITextField::TextRange, const std::string& replacement) {
        auto self = weak.lock();
        // A field that outlives its cell accepts every edit, since no type is left to judge it by.
        return !self || self->shouldChangeCharacters(replacement);
    };
}

void BatchRenameTextCell::setTextType(BatchRenameTextType type) {
    // The input filter and the change report both read textType_ at the time of the edit, so a
    // reused cell follows its new type without installing either handler again.
    textType_ = type;
    if (auto label = textNameLabel.lock()) label->setText(BatchRename::title(type));
    if (auto field = contentTextLabel.lock()) {
        field->placeholder = BatchRename::placeholder(type);
        field->keyboardType =
            BatchRename::isNumeric(type) ? UITextField::KeyboardType::numberPad : UITextField::KeyboardType::defaultType;
    }
}

void BatchRenameTextCell::renameTextDidChanged() {
    auto field = contentTextLabel.lock();
    if (!field || !field->text()) return;
    // Deleting the last character leaves an empty text, which still reaches the rule.
    if (textChanged) textChanged(textType_, *field->text());
}

// Judges only the inserted piece, not the whole text that would result.
bool BatchRenameTextCell::shouldChangeCharacters(const std::string& replacement) const {
    return BatchRename::acceptsInput(textType_, replacement);
}

void BatchRenameTextCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    CGRect b = contentView()->bounds();
    // Two equal columns with 16 points at each edge and 8 between them. At width 390 half is 175:
    // the label spans 16 to 191 and the field 199 to 374. Below width 40 both shrink to zero
    // instead of going negative.
    double half = std::max(0.0, (b.width() - 40) / 2);
    if (auto label = textNameLabel.lock()) label->setFrame({16, 0, half, b.height()});
    if (auto field = contentTextLabel.lock()) field->setFrame({24 + half, 6, half, b.height() - 12});
}

BatchRenameMenuCell::BatchRenameMenuCell() : UITableViewCell({0, 0, 390, 50}) {}

void BatchRenameMenuCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    // A plain tap opens the menu; the button has no action of its own.
    if (auto button = menuBtn.lock()) button->showsMenuAsPrimaryAction = true;
}

// Rebuilds the menu even when the type is unchanged. Set modeType or namePositionType before
// calling this, because the button's title is taken from them here.
void BatchRenameMenuCell::setMenuType(BatchRenameMenuType type) {
    menuType_ = type;
    reloadMenu();
}

void BatchRenameMenuCell::reloadMenu() {
    auto button = menuBtn.lock();
    if (!button) return;
    // The button holds the menu, the menu its actions and the actions these closures, so they
    // refer to the cell weakly to avoid an ownership circle.
    std::weak_ptr<BatchRenameMenuCell> weak = std::static_pointer_cast<BatchRenameMenuCell>(shared());
    std::vector<std::shared_ptr<UIAction>> actions;
    if (menuType_ == BatchRenameMenuType::mode) {
        button->setTitle(BatchRename::title(modeType));
        for (auto mode : BatchRename::allModes)
            actions.push_back(UIAction::make(BatchRename::title(mode), {}, 0, [weak, mode](UIAction&) {
                auto self = weak.lock();
                if (!self) return;
                // The cell takes the new value and title before the callback runs, because the
                // listener may reload the table and reconfigure this very cell.
                self->modeType = mode;
                if (auto b = self->menuBtn.lock()) b->setTitle(BatchRename::title(mode));
                if (self->modeChanged) self->modeChanged(mode);
            }));
    } else {
        button->setTitle(BatchRename::title(namePositionType));
        for (auto position : BatchRename::allPositions)
            actions.push_back(UIAction::make(BatchRename::title(position), {}, 0, [weak, position](UIAction&) {
                auto self = weak.lock();
                if (!self) return;
                self->namePositionType = position;
                if (auto b = self->menuBtn.lock()) b->setTitle(BatchRename::title(position));
                if (self->namePositionChanged) self->namePositionChanged(position);
            }));
    }
    // The whole menu is replaced, so a cell that changes from mode to name position keeps no
    // actions of the earlier kind.
    button->menu = UIMenu::make("", std::move(actions));
}

void BatchRenameMenuCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    CGRect b = contentView()->bounds();
    if (auto button = menuBtn.lock()) button->setFrame({16, 4, std::max(0.0, b.width() - 32), b.height() - 8});
}

namespace BatchRename {
void registerCellNibs() {
    // A second call does nothing, and concurrent first calls wait until both names are registered.
    static std::once_flag once;
    std::call_once(once, [] {
        // The closure builds a new cell at each load. The names must match those the table passes
        // to registerNib.
        UINib::registerNib("BatchRenameTextCell", [] { return std::vector<std::shared_ptr<UIView>>{buildTextCell()}; });
        UINib::registerNib("BatchRenameMenuCell", [] { return std::vector<std::shared_ptr<UIView>>{buildMenuCell()}; });
    });
}
} // namespace BatchRename
