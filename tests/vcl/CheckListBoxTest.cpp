#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "tests/vcl/CheckListFixture.h"

namespace {

using vcltest::Key;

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
    // Header rows are drawn on the system's header colour, vehicle rows on
    // the list's own (a desktop may make the two alike: Wine's light colours).
    list->SetItemIndex(-1);
    vcltest::ProcessEvents();
    const unsigned header = vcltest::SystemColor(list, list->HeaderBackgroundColor());
    const unsigned window = vcltest::SystemColor(list, clWindow);
    EXPECT_EQ(vcltest::ItemBackground(list, 0), header);
    EXPECT_EQ(vcltest::ItemBackground(list, 3), header);
    EXPECT_EQ(vcltest::ItemBackground(list, 1), window);
    EXPECT_EQ(vcltest::ItemBackground(list, 4), window);
    // Turning a header back into a vehicle gives it the vehicle look again.
    list->SetHeader(3, false);
    vcltest::ProcessEvents();
    EXPECT_EQ(vcltest::ItemBackground(list, 3), vcltest::ItemBackground(list, 1));
    EXPECT_TRUE(vcltest::DrawsCyrillic(list));
}

} // namespace
