// TStrings: a list of texts, each with one pointer-sized value of data (a record
// pointer or a small state), and TStringList, the plain list that holds them itself.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Strings.h"

class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual UnicodeString Strings(int index) const = 0;
    virtual void SetStrings(int index, const UnicodeString& text) = 0;
    virtual std::intptr_t Objects(int index) const = 0;
    virtual void SetObjects(int index, std::intptr_t data) = 0;
    virtual void Insert(int index, const UnicodeString& text, std::intptr_t data = 0) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // Both return the new item's index.
    int Add(const UnicodeString& text) { return AddObject(text, 0); }
    int AddObject(const UnicodeString& text, std::intptr_t data) {
        Insert(Count(), text, data);
        return Count() - 1;
    }
    int IndexOf(const UnicodeString& text) const;
    void Assign(const TStrings& source);

protected:
    // Throws EListError for an index outside 0 .. Count()-1 (or 0 .. Count() when inserting).
    void CheckIndex(int index, bool inserting = false) const;
};

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    UnicodeString Strings(int index) const override;
    void SetStrings(int index, const UnicodeString& text) override;
    std::intptr_t Objects(int index) const override;
    void SetObjects(int index, std::intptr_t data) override;
    void Insert(int index, const UnicodeString& text, std::intptr_t data = 0) override;
    void Delete(int index) override;
    void Clear() override { items_.clear(); }

private:
    struct Item {
        UnicodeString text;
        std::intptr_t data;
    };
    std::vector<Item> items_;
};
