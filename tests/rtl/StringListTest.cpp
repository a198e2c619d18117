/*
 * Checks that TStringList keeps each string paired with its object value through Add, Insert,
 * Delete and Assign, and that an index outside the list throws EListError, while an insert at
 * Count appends.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "platform/rtl/StringList.h"

TEST(StringList, KeepsTextAndDataTogether) {
    TStringList list;
    EXPECT_EQ(list.Add(u"b"), 0);
    EXPECT_EQ(list.AddObject(u"a", 7), 1);
    list.Insert(0, u"c", 9);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), u"c");
    EXPECT_EQ(list.Objects(0), 9);
    EXPECT_EQ(list.Objects(2), 7);
    EXPECT_EQ(list.IndexOf(u"a"), 2);
    // Deleting the first item shifts the others down by one.
    list.Delete(0);
    EXPECT_EQ(list.Strings(0), u"b");
    TStringList copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Objects(1), 7);
}

TEST(StringList, IndexOutOfRangeIsAListError) {
    TStringList list;
    list.Add(u"x");
    EXPECT_THROW(list.Strings(1), EListError);
    EXPECT_THROW(list.Objects(-1), EListError);
    EXPECT_THROW(list.Insert(3, u"y"), EListError);
    EXPECT_NO_THROW(list.Insert(1, u"y"));
}
