/*
 * Builds grouped settings screens out of plain stacks. A form walks its content once, keeps the
 * sections it finds by their kind's type and wraps each run of other views in a section of its
 * own. The look comes from the section's body, which first flattens its rows and then adds
 * hairlines, padding, header and rounded background. A list is a kind of its own so that a section
 * can recognise it and take over its rows, where otherwise one rounded group would sit inside
 * another.
 */
#include "Platform/Declarative/Form.h"

#include "Platform/Declarative/Views.h"

#include <cctype>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Rows shown as one rounded group; inside a section they are the section's own rows.
struct ListKind final : ViewKind {
    std::vector<AnyView> rows;
    explicit ListKind(std::vector<AnyView> r) : rows(std::move(r)) {}
    std::type_index type() const override { return typeid(ListKind); }
    std::vector<AnyView> children(ViewNode&) const override { return {Section(rows)}; }
};

// A section's rows: each ForEach row and each row of a list counts as one.
void openRows(const std::vector<AnyView>& views, std::vector<AnyView>& out) {
    // Goes down recursively, so a ForEach inside a list inside a section still ends up as single
    // rows, in order. An empty group adds nothing, and so no stray hairline either.
    for (const auto& view : views) {
        if (const auto* rows = view.kind()->groupRows())
            openRows(*rows, out);
        else if (const auto* list = dynamic_cast<const ListKind*>(view.kind().get()))
            openRows(list->rows, out);
        else
            out.push_back(view);
    }
}

// Marks a section, so that a form can tell sections from plain rows.
struct SectionView {
    std::vector<AnyView> given;
    std::string header;
    AnyView body(ViewContext&) const {
        std::vector<AnyView> rows;
        openRows(given, rows);
        std::vector<AnyView> group;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The hairline goes before each row but the first: three rows make five children. Its
            // inset of 16 matches the row padding below.
            if (i > 0) group.push_back(Rectangle(UIColor::separator()).frame(FrameSpec().fixedHeight(0.5)).padding({0, 16, 0, 0}));
            // Padding comes before the frame, so the full width includes it and short rows stay at
            // the leading edge.
            group.push_back(rows[i].padding({11, 16, 11, 16}).frame(FrameSpec().widthRange(0, kInfinity).aligned(Alignment::leading())));
        }
        std::vector<AnyView> parts;
        if (!header.empty()) {
            std::string upper = header;
            // The cast matters: toupper is undefined for negative char values, which bytes above
            // 127 can be.
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            parts.push_back(Text(upper)
                                .font(UIFont::systemFont(13))
                                .foregroundColor(UIColor::secondaryLabel())
                                .padding({0, 16, 0, 16}));
        }
        parts.push_back(VStack(std::move(group), HorizontalAlignment::leading, 0)
                            .background(UIColor::systemBackground(), 10)
                            .clipShape(10));
        return VStack(std::move(parts), HorizontalAlignment::leading, 6);
    }
};

} // namespace

AnyView Section(std::vector<AnyView> rows, const std::string& header) {
    return AnyView(SectionView{std::move(rows), header});
}

AnyView List(std::vector<AnyView> rows) {
    return AnyView(std::make_shared<ListKind>(std::move(rows)));
}

AnyView Form(std::vector<AnyView> content) {
    std::vector<AnyView> sections, loose;
    for (auto& view : content) {
        if (view.kind()->type() == std::type_index(typeid(SectionView))) {
            // Loose rows are flushed before the section to keep the given order: row, section,
            // row, row becomes three sections of one row, the given one, and two rows.
            if (!loose.empty()) sections.push_back(Section(std::move(loose))), loose.clear();
            sections.push_back(std::move(view));
        } else {
            loose.push_back(std::move(view));
        }
    }
    if (!loose.empty()) sections.push_back(Section(std::move(loose)));
    return VStack(std::move(sections), HorizontalAlignment::center, 20)
        .padding({20, 16, 20, 16})
        .frame(FrameSpec().widthRange(0, kInfinity).heightRange(0, kInfinity).aligned(Alignment::top()))
        .background(UIColor::secondarySystemBackground());
}
