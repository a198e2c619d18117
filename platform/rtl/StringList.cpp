/*
 * Implements the shared TStrings index check, search and copy on top of the virtual accessors, and
 * stores TStringList's items as a vector of text and data pairs. Every TStringList accessor checks
 * its index before touching the vector, so a bad index throws EListError instead of reading out of
 * range.
 */
#include "platform/rtl/StringList.h"

#include <string>

#include "platform/rtl/Exception.h"

void TStrings::CheckIndex(int index, bool inserting) const {
    // An insert may name the place one past the end: with 3 items, index 3 is accepted for Insert
    // (an append) but not for Strings.
    const int limit = inserting ? Count() : Count() - 1;
    if (index < 0 || index > limit)
        throw EListError("Индекс списка вне допустимого диапазона (" + std::to_string(index) + ")");
}

int TStrings::IndexOf(const UnicodeString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) == text) return i;
    return -1;
}

void TStrings::Assign(const TStrings& source) {
    // Assigning a list to itself would Clear the source before copying it, so returning early
    // keeps its items.
    if (&source == this) return;
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        AddObject(source.Strings(i), source.Objects(i));
}

UnicodeString TStringList::Strings(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::SetStrings(int index, const UnicodeString& text) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)].text = text;
}

std::intptr_t TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].data;
}

void TStringList::SetObjects(int index, std::intptr_t data) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)].data = data;
}

void TStringList::Insert(int index, const UnicodeString& text, std::intptr_t data) {
    CheckIndex(index, true);
    items_.insert(items_.begin() + index, Item{text, data});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}
