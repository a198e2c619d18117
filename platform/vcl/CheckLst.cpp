// What every backend's check list shares: each item's data, whether it is a
// header, and its check. The list's window keeps the texts and shows the rows
// (the backend's CheckLst.cpp).
#include "platform/vcl/CheckLst.h"

#include <vector>

#include "platform/vcl/Backend.h"

namespace {

// The state kept beside one row. The defaults of 0, false and false are what Insert gives a new
// row.
struct Item {
    std::intptr_t data = 0;
    bool header = false;
    // A header shows no box but keeps its check, for when it is an item again.
    bool checked = false;
};

// A TStrings whose texts live in the owner's window, through the backend calls, and whose data,
// kind and check live in items_. Both sides must keep the same length and order, so each change of
// rows is made to the window and to items_ at the same index.
class ListItems : public TStrings {
public:
    explicit ListItems(TCheckListBox* owner) : owner_(owner) {}
    int Count() const override { return static_cast<int>(items_.size()); }
    UnicodeString Strings(int index) const override {
        CheckIndex(index);
        return vcl::CheckListText(owner_, index);
    }
    void SetStrings(int index, const UnicodeString& text) override {
        CheckIndex(index);
        vcl::SetCheckListText(owner_, index, text);
    }
    std::intptr_t Objects(int index) const override { return At(index).data; }
    void SetObjects(int index, std::intptr_t data) override { At(index).data = data; }
    // The window row is inserted first. If InsertCheckListRow raises EOutOfResources, items_ is
    // left as it was and both sides still match.
    void Insert(int index, const UnicodeString& text, std::intptr_t data) override {
        CheckIndex(index, true);
        vcl::InsertCheckListRow(owner_, index, text);
        items_.insert(items_.begin() + index, Item{data, false, false});
    }
    void Delete(int index) override {
        CheckIndex(index);
        vcl::DeleteCheckListRow(owner_, index);
        items_.erase(items_.begin() + index);
    }
    void Clear() override {
        vcl::ClearCheckListRows(owner_);
        items_.clear();
    }

    // Each access to data, kind or check goes through At, so an index outside the list throws
    // EListError before the vector is touched.
    Item& At(int index) {
        CheckIndex(index);
        return items_[static_cast<std::size_t>(index)];
    }
    const Item& At(int index) const {
        CheckIndex(index);
        return items_[static_cast<std::size_t>(index)];
    }

private:
    TCheckListBox* owner_;
    std::vector<Item> items_;
};

} // namespace

std::unique_ptr<TStrings> TCheckListBox::MakeItems(TCheckListBox* owner) {
    return std::make_unique<ListItems>(owner);
}

bool TCheckListBox::Checked(int index) const {
    return static_cast<const ListItems&>(*items_).At(index).checked;
}

void TCheckListBox::SetChecked(int index, bool checked) {
    Item& item = static_cast<ListItems&>(*items_).At(index);
    // A check that does not change neither redraws nor does anything else; only a real change
    // reaches ShowCheckListItem.
    if (item.checked == checked) return;
    item.checked = checked;
    vcl::ShowCheckListItem(this, index);
}

bool TCheckListBox::Header(int index) const {
    return static_cast<const ListItems&>(*items_).At(index).header;
}

void TCheckListBox::SetHeader(int index, bool header) {
    Item& item = static_cast<ListItems&>(*items_).At(index);
    if (item.header == header) return;
    item.header = header;
    vcl::ShowCheckListItem(this, index);
}

namespace vcl {

UnicodeString RowAccessibleName(const TCheckListBox* list, int index) {
    const UnicodeString text = list->Items().Strings(index);
    return list->Header(index) ? u"Группа " + text : text;
}

UnicodeString RowAccessibleDescription(const TCheckListBox* list, int index) {
    if (!list->Header(index)) return {};
    return u"Строка группы: щелчок или пробел отмечает все ТС группы или снимает с них отметку";
}

UnicodeString RowDefaultAction(const TCheckListBox* list, int index) {
    // A vehicle row's action names the opposite of its check. A header's action follows
    // HeaderTicksGroup, with a neutral wording when it is unset.
    if (!list->Header(index)) return list->Checked(index) ? u"Снять отметку" : u"Отметить";
    if (!list->HeaderTicksGroup) return u"Отметить или снять отметку группы";
    return list->HeaderTicksGroup(index) ? u"Отметить группу" : u"Снять отметку группы";
}

void DoRowDefaultAction(TCheckListBox* list, int index) {
    // Selecting first copies what a click does. Setting ItemIndex runs no OnClick, so ItemClicked
    // below runs it exactly once, for headers and vehicles alike.
    list->SetItemIndex(index);
    if (!list->Header(index)) list->SetChecked(index, !list->Checked(index));
    list->ItemClicked();
}

void PressSpaceOnRow(TCheckListBox* list, int row) {
    // A row out of range, such as -1, is ignored instead of throwing.
    if (row < 0 || row >= list->Count()) return;
    // OnClick runs only when the press moved the selection or the row is a header. A space on the
    // vehicle row that is already selected just toggles its check; on a header, which has no box,
    // it does what a click does.
    const bool moved = list->ItemIndex() != row;
    if (moved) list->SetItemIndex(row);
    if (!list->Header(row)) list->SetChecked(row, !list->Checked(row));
    if (moved || list->Header(row)) list->ItemClicked();
}

} // namespace vcl
