// The date-time picker and the progress bar.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Controls.h"

enum TDateTimeKind { dtkDate, dtkTime };

// A picker holds one TDateTime. The date kind shows and edits the date (short
// date form, drop-down calendar); the time kind the time of day (spin editing,
// Format such as "H:mm"). Setting Date keeps the time of day, setting Time keeps
// the date.
class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* owner);
    ~TDateTimePicker() override;

    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind kind);
    const UnicodeString& Format() const { return format_; }
    void SetFormat(const UnicodeString& format);

    TDateTime DateTime() const { return value_; }
    void SetDateTime(TDateTime value);
    TDateTime Date() const { return DateOf(value_); }
    void SetDate(TDateTime date);
    TDateTime Time() const { return TimeOf(value_); }
    void SetTime(TDateTime time);

    UnicodeString GetText() const override;
    TNotifyEvent OnChange;

    // From the editor: the user changed what it shows.
    void EditorChanged();

private:
    void ShowValue();
    TDateTimeKind kind_ = dtkDate;
    UnicodeString format_;
    TDateTime value_;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);
    int Min() const;
    int Max() const;
    void SetMin(int value);
    void SetMax(int value);
    int Position() const;
    void SetPosition(int value);
};
