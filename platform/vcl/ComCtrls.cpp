// What every backend's pickers share: which part of the value each setter replaces.
#include "platform/vcl/ComCtrls.h"

void TDateTimePicker::SetFormat(const UnicodeString& format) {
    format_ = format;
    SetKind(kind_);
}

void TDateTimePicker::SetDateTime(TDateTime value) {
    value_ = value;
    ShowValue();
}

void TDateTimePicker::SetDate(TDateTime date) {
    SetDateTime(CombineDateTime(date, value_));
}

void TDateTimePicker::SetTime(TDateTime time) {
    SetDateTime(CombineDateTime(value_, time));
}
