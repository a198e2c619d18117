// A check list of two groups on a shown form, counting its click events.
#pragma once

#include <gtest/gtest.h>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/Forms.h"
#include "tests/support/vcl/Testing.h"

struct CheckList : testing::Test {
    TForm form{nullptr};
    TCheckListBox* list = nullptr;
    int clicks = 0;

    void SetUp() override {
        form.SetClientWidth(300);
        form.SetClientHeight(300);
        list = new TCheckListBox(&form);
        list->SetParent(&form);
        list->SetBounds(8, 8, 250, 250);
        // header, two vehicles, header, one vehicle
        for (const char16_t* s : {u"Группа 1", u"А 001", u"А 002", u"Группа 2", u"Б 003"})
            list->Items().Add(s);
        list->SetHeader(0, true);
        list->SetHeader(3, true);
        list->OnClick = [this](TObject*) { ++clicks; };
        ASSERT_TRUE(vcltest::ShowAndWait(&form));
    }
};
