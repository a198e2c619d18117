// Buttons, labels, group boxes, check boxes, radio buttons and the drop-down list.
#pragma once

#include <memory>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"

using TModalResult = int;

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;

    // Enter presses the default button of a form, Esc its cancel button.
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    // A click sets the form's ModalResult to this (when not mrNone).
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    void Click() override;

private:
    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = 0;
};

// Where a label's text that does not fit is cut: nowhere, or at its end,
// with "…" in place of what is left out.
enum TEllipsisPosition { epNone, epEndEllipsis };

// A label sizes itself to its text (AutoSize); a right-aligned one keeps its
// right edge and grows to the left. One whose text is cut at its end grows
// no further than its parent's inner edge (inside a group box's frame); the
// text is drawn shortened there, and the whole of it shows in its tooltip.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TEllipsisPosition EllipsisPosition() const { return ellipsis_; }
    void SetEllipsisPosition(TEllipsisPosition value);

    bool ClicksOnMouseUp() const override { return true; }
    void FontChanged() override { AdjustBounds(); }

private:
    void AdjustBounds();
    // The backend draws the text shortened when it is wider than the label,
    // and names the whole of it in a tooltip then.
    void ShowCut(bool cut);
    bool autoSize_ = true;
    bool transparent_ = true;
    TAlignment alignment_ = taLeftJustify;
    TEllipsisPosition ellipsis_ = epNone;
    bool cut_ = false; // the text is wider than the label
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;
    bool Checked() const;
    void SetChecked(bool checked);
};

// Radio buttons of one parent are one group: checking one unchecks the others.
class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* owner);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;
    bool Checked() const;
    void SetChecked(bool checked);
};

enum TComboBoxStyle { csDropDownList };

// A drop-down list without free text. OnChange runs when the user changes the
// selection (mouse or keyboard), not when the program sets ItemIndex.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;

    TStrings& Items() { return *items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override; // selects the item with that text
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int count);

    TNotifyEvent OnChange;

private:
    std::unique_ptr<TStrings> items_;
    int dropDownCount_ = 8;
};
