#pragma once
// A form around whatever `content` makes. A container for panels built as forms; no screen of
// the player places one yet.

#include "Platform/Declarative/Form.h"

#include <functional>

struct FormView {
    std::function<AnyView()> content;
    AnyView body(ViewContext&) const { return Form({content ? content() : AnyView()}); }
};
