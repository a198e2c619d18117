// The Qt check list draws its rows as the style would and keeps each item's
// laid-out size until the item changes (tests of the Qt backend's own drawing).
#include <gtest/gtest.h>

#include "tests/vcl/CheckListFixture.h"

namespace {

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
