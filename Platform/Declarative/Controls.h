#pragma once
// Editing controls: the switch row, the stepper, the divider and the number field. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <memory>
#include <string>

// A title with a switch at the trailing edge; a tap on the switch flips the value. The switch's
// identifier is "toggle:" followed by the title.
AnyView Toggle(const std::string& title, Binding<bool> isOn, UIColor tint = UIColor(0.2, 0.78, 0.35, 1));
// Minus and plus buttons that move the value by `step` within [lower, upper]; each end disables
// its button.
AnyView Stepper(Binding<double> value, double lower, double upper, double step = 1);
// A thin line across the stack it is in.
AnyView Divider();
// A text field editing a number through `formatter`: typed text that reads as a number is
// written to the binding as it is typed; the field shows the formatted value otherwise.
AnyView NumberField(const std::string& placeholder, Binding<double> value,
                    std::shared_ptr<NumberFormatter> formatter);
