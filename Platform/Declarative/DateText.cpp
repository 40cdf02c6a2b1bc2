#include "Platform/Declarative/DateText.h"

#include "Platform/Declarative/Views.h"
#include "Platform/Foundation/DateFormatter.h"

AnyView Text(const Date& date, TextDateStyle style) {
    // Made per text (it takes the current locale and zone) so that a change of either shows
    // at the next evaluation.
    DateFormatter formatter;
    switch (style) {
    case TextDateStyle::time: formatter.setTimeStyle(DateFormatter::Style::shortStyle); break;
    }
    return Text(formatter.string(date));
}
