// The track files' names and the period texts the host is given.
#include <gtest/gtest.h>

#include <string>

#include "export/TrackFiles.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/Files.h"

namespace {

// The trip number is padded to the digit count of the trip total: 12 trips give "01", 100 give
// "001", and 1, 3 or 9 give no padding. A trip wider than that width, such as 1000 of 999, is
// written whole, and a negative device keeps its sign.
TEST(TrackFileName, Pieces) {
    // Both ends fall at midnight, so each of these names carries 00-00-00 as its time. Dates are
    // written year.month.day.
    const TDateTime begin = EncodeDate(2010, 4, 1), end = EncodeDate(2010, 4, 2);
    struct Case {
        std::int32_t device;
        TDateTime begin, end;
        // trip is the number written into the name; trips only sets its width, through
        // TripNumberWidth.
        std::int32_t trip, trips;
        const char* ext;
        const char* name;
    } cases[] = {
        {1234, begin, end, 1, 12, "plt",
         "1234__2010.04.01_00-00-00__2010.04.02_00-00-00__01.plt"},
        {1234, begin, end, 12, 12, "plt", "1234__2010.04.01_00-00-00__2010.04.02_00-00-00__12.plt"},
        {1234, begin, end, 0, 1, "plt", "1234__2010.04.01_00-00-00__2010.04.02_00-00-00__0.plt"},
        {1234, begin, end, 7, 9, "kml", "1234__2010.04.01_00-00-00__2010.04.02_00-00-00__7.kml"},
        {42, begin, end, 1, 100, "kml", "42__2010.04.01_00-00-00__2010.04.02_00-00-00__001.kml"},
        {42, begin, end, 0, 100, "plt", "42__2010.04.01_00-00-00__2010.04.02_00-00-00__000.plt"},
        {7, EncodeDateTime(2009, 12, 31, 23, 30, 5, 0), EncodeDateTime(2010, 1, 1, 0, 45, 0, 0), 3,
         3, "plt", "7__2009.12.31_23-30-05__2010.01.01_00-45-00__3.plt"},
        {-5, begin, end, 1000, 999, "plt", "-5__2010.04.01_00-00-00__2010.04.02_00-00-00__1000.plt"},
    };
    // The folder and the name are joined the platform's way ("/" on Linux, "\"
    // on Windows), whatever the folder looks like.
    for (const char* folder : {"/f", "C:\\Треки"})
        for (const Case& c : cases)
            EXPECT_EQ(TrackFileName(folder, c.device, c.begin, c.end, c.trip,
                                    TripNumberWidth(c.trips), c.ext),
                      std::string(folder) + PathDelim + c.name);
    // The host's period text runs day.month.year, then a space and the time with colons, unlike
    // the file names. It is converted with ToUtf8 before comparing.
    EXPECT_EQ(ToUtf8(HostPeriodText(EncodeDateTime(2010, 4, 1, 8, 5, 9, 0))),
              "01.04.2010 08:05:09");
}

} // namespace
