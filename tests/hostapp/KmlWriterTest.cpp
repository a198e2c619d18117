// The KML writer's text: names made safe for XML, and the track as a gx:Track
// of equal numbers of <when> and <gx:coord>.
#include <gtest/gtest.h>

#include <string>

#include "hostapp/KmlWriter.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

TEST(KmlWriter, XmlEscapedTable) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"А123ВС77 рейс 2", "А123ВС77 рейс 2"},
        {"<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
        {"tab\tline\r\nend", "tab\tline\r\nend"},
        {std::string("bell\x07nul") + '\0' + "x", "bell nul x"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlEscaped(c.in), c.out) << c.in;
}

TEST(KmlWriter, OneWhenPerCoordAndNoFixesLeftOut) {
    auto pts = test::Track(kDay, {{0, 30}, {10, 30}, {20, 30}});
    Position noFix = pts[1];
    noFix.latitude = 91; // no place on Earth: no fix
    pts.insert(pts.begin() + 1, noFix);
    const std::string t = KmlText({"x"}, pts.data(), pts.size());
    auto count = [&t](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<when>"), 3u);
    EXPECT_EQ(count("<gx:coord>"), 3u);
    EXPECT_NE(t.find("<when>2010-04-01T00:00:00Z</when>"), std::string::npos) << t;
    EXPECT_EQ(t.rfind("</gx:Track>\n</Placemark>\n</Document>\n</kml>\n"),
              t.size() - std::string("</gx:Track>\n</Placemark>\n</Document>\n</kml>\n").size());
}

} // namespace
} // namespace hostapp
