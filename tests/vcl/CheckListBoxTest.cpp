#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Testing.h"

namespace {

using vcltest::Key;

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

TEST_F(CheckList, OneClickEventForEachMouseClickAlsoOnTheSelectedItem) {
    vcltest::ClickItem(list, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->ItemIndex(), 1);
    vcltest::ClickItem(list, 1); // the item already selected
    EXPECT_EQ(clicks, 2);
    vcltest::ClickItem(list, 3);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(list->ItemIndex(), 3);
    vcltest::DoubleClickItem(list, 4); // two clicks
    EXPECT_EQ(clicks, 5);
}

// Only the left button selects and clicks; the others neither move the
// selection nor raise the click, also on the item already selected.
TEST_F(CheckList, OtherButtonsNeitherSelectNorClick) {
    vcltest::ClickItem(list, 1);
    ASSERT_EQ(clicks, 1);
    for (vcltest::Button button : {vcltest::Button::Right, vcltest::Button::Middle}) {
        for (int item : {3, 1}) {
            SCOPED_TRACE(testing::Message()
                         << (button == vcltest::Button::Right ? "right" : "middle") << " on "
                         << item);
            vcltest::ClickItem(list, item, button);
            EXPECT_EQ(list->ItemIndex(), 1);
            EXPECT_EQ(clicks, 1);
            EXPECT_FALSE(list->Checked(item));
        }
    }
    vcltest::ClickItem(list, 3); // the left button still works afterwards
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(clicks, 2);
}

TEST_F(CheckList, KeyboardMovesCountAsClicksAndKeysThatDoNotMoveDoNot) {
    list->SetItemIndex(0);
    EXPECT_EQ(clicks, 0); // the program's own selection is no click
    list->SetFocus();
    vcltest::PressKey(list, Key::Down);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    vcltest::PressKey(list, Key::End);
    EXPECT_EQ(list->ItemIndex(), 4);
    EXPECT_EQ(clicks, 2);
    vcltest::PressKey(list, Key::Down); // already at the end
    EXPECT_EQ(clicks, 2);
    vcltest::PressKey(list, Key::Space); // ticks, does not move
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(list->Checked(4));
}

TEST_F(CheckList, TheCheckBoxOfAVehicleTogglesAndAHeaderHasNone) {
    vcltest::ClickItemCheckBox(list, 2);
    EXPECT_TRUE(list->Checked(2));
    EXPECT_EQ(clicks, 1);
    vcltest::ClickItemCheckBox(list, 2);
    EXPECT_FALSE(list->Checked(2));
    vcltest::ClickItemCheckBox(list, 0); // where a box would be: nothing to tick
    EXPECT_FALSE(list->Checked(0));
    EXPECT_TRUE(list->Header(0));
    EXPECT_FALSE(list->Header(1));
}

TEST_F(CheckList, ItemDataAndChecksStayWithTheirItems) {
    list->SetObjects(0, 1);
    list->SetObjects(1, reinterpret_cast<std::intptr_t>(&form));
    list->SetChecked(1, true);
    list->SetChecked(0, true); // kept apart: a header shows no box
    EXPECT_EQ(list->Objects(0), 1);
    EXPECT_EQ(list->Objects(1), reinterpret_cast<std::intptr_t>(&form));
    EXPECT_TRUE(list->Checked(1));
    EXPECT_TRUE(list->Checked(0));
    list->Items().Delete(0);
    EXPECT_EQ(list->Items().Strings(0), u"А 001");
    EXPECT_TRUE(list->Checked(0));
    EXPECT_THROW(list->Checked(10), EListError);
    EXPECT_THROW(list->SetHeader(-1, true), EListError);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(CheckList, HeadersAreDrawnApartFromVehicles) {
    // Header rows are drawn on the header colour, vehicle rows on the list's own.
    list->SetItemIndex(-1);
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::ItemBackground(list, 0), vcltest::ItemBackground(list, 3));
    EXPECT_EQ(vcltest::ItemBackground(list, 1), vcltest::ItemBackground(list, 4));
    EXPECT_NE(vcltest::ItemBackground(list, 0), vcltest::ItemBackground(list, 1));
    // Turning a header back into a vehicle gives it the vehicle look again.
    list->SetHeader(3, false);
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::ItemBackground(list, 3), vcltest::ItemBackground(list, 1));
    EXPECT_TRUE(vcltest::DrawsCyrillic(list));
}

TEST_F(CheckList, RowsLookAsTheStyleDrawsThemEnabledDisabledAndSelected) {
    list->SetChecked(1, true);
    list->Items().SetStrings(2, u"Mercedes-Benz Sprinter - Т321ХА197");
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::PixelsDrawnUnlikeStyle(list), 0);
    list->SetItemIndex(2);
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::PixelsDrawnUnlikeStyle(list), 0);
    list->SetEnabled(false);
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::PixelsDrawnUnlikeStyle(list), 0);
    // A row narrower than its text: elided as the style does it.
    list->SetEnabled(true);
    list->SetWidth(60);
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::PixelsDrawnUnlikeStyle(list), 0);
}

TEST_F(CheckList, AnItemIsLaidOutAgainWhenItsTextOrKindChanges) {
    // Sizes are kept between layouts: each change below must still be seen.
    const int shortWidth = vcltest::ItemWidth(list, 1);
    list->SetChecked(1, true);
    EXPECT_EQ(vcltest::ItemWidth(list, 1), shortWidth);
    list->Items().SetStrings(1, u"А 001 ПАЗ-3205 А123ВС77 Борт 1-1, маршрут 12");
    const int longWidth = vcltest::ItemWidth(list, 1);
    EXPECT_GT(longWidth, shortWidth + 100);
    list->Items().SetStrings(1, u"А 001");
    EXPECT_EQ(vcltest::ItemWidth(list, 1), shortWidth);
    // A header has no box and a bold font: its width is its own.
    list->Items().SetStrings(4, u"А 001");
    list->SetHeader(4, true);
    EXPECT_NE(vcltest::ItemWidth(list, 4), shortWidth);
    list->SetHeader(4, false);
    EXPECT_EQ(vcltest::ItemWidth(list, 4), shortWidth);
    // Items made anew after a clear are sized anew.
    list->Clear();
    list->Items().Add(u"Группа 1 с очень длинным названием автоколонны");
    EXPECT_GT(vcltest::ItemWidth(list, 0), shortWidth + 100);
}

} // namespace
