// TCheckListBox: a list whose items have check boxes, except header items,
// which show a group's name in the header style and have none. Every item
// carries one pointer-sized value of data.
//
// OnClick has the platform's meaning: it runs once for every mouse click on an
// item (also on the item already selected) and once for every move of the
// selection by the keyboard. Ticking a box with the mouse or the space bar is
// the list's own work.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"

class TCheckListBox : public TWinControl {
public:
    explicit TCheckListBox(TComponent* owner);
    ~TCheckListBox() override;

    TStrings& Items() { return *items_; }
    const TStrings& Items() const { return *items_; }
    int Count() const { return items_->Count(); }
    void Clear() { items_->Clear(); }

    // Throw EListError for an index outside the list.
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    bool Header(int index) const;
    void SetHeader(int index, bool header);
    std::intptr_t Objects(int index) const { return items_->Objects(index); }
    void SetObjects(int index, std::intptr_t data) { items_->SetObjects(index, data); }

    // -1 when nothing is selected. Setting it runs no OnClick.
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    bool Sorted() const { return false; } // the program orders the items itself
    TColor HeaderColor() const { return headerColor_; }
    TColor HeaderBackgroundColor() const { return headerBackgroundColor_; }

    // From the list widget: a mouse click on an item or a keyboard move.
    void ItemClicked() { Click(); }

    // For assistive technology, which tells a header's default action: what
    // activating the header row (a click, the space bar) does to its group -
    // true when it ticks the group's vehicles, false when it unticks them.
    // Unset, the header's action says it does either.
    std::function<bool(int index)> HeaderTicksGroup;

private:
    // The items' data, kinds and checks (kept by the layer itself), over the
    // rows of the list's window.
    static std::unique_ptr<TStrings> MakeItems(TCheckListBox* owner);

    std::unique_ptr<TStrings> items_;
    int itemHeight_ = 13;
    TColor headerColor_ = clInfoText;
    TColor headerBackgroundColor_ = clInfoBk;
};
