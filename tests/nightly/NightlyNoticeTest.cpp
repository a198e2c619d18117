#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nightly/NightlyNotice.h"
#include "platform/win/SystemNotice.h"

// The notice of a failed night names its days and what to do, in one sentence
// that fits the Windows balloon (255 characters) for a usual night.
TEST(NightlyNotice, NamesTheDaysAndWhatToDoInOneSentence) {
    const auto day = [](int d) { return EncodeDate(2026, 12, d); };
    struct Case {
        const char* name;
        std::vector<TDateTime> undone, skipped;
        std::vector<std::string> says;
    } cases[] = {
        {"days undone", {day(11), day(12), day(13)}, {}, {"11.12.2026-13.12.2026", "следующая ночная выгрузка повторит"}},
        {"days too old", {}, {day(1), day(3)}, {"01.12.2026, 03.12.2026", "выгрузите их в окне"}},
        {"both", {day(13)}, {day(1)}, {"13.12.2026", "01.12.2026", "откройте «Трассант»"}},
        {"a failure with no day", {}, {}, {"завершилась с ошибкой", "откройте «Трассант»"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNightlyRun run;
        run.DaysUndone = c.undone;
        run.DaysSkipped = c.skipped;
        run.ExitCode = 1;
        const TSystemNotice notice = NightlyNotice(run);
        EXPECT_EQ(notice.Title, "Ночная выгрузка треков");
        for (const std::string& part : c.says)
            EXPECT_NE(notice.Text.find(part), std::string::npos) << notice.Text;
        EXPECT_EQ(notice.Text.back(), '.');
        EXPECT_EQ(notice.Text.find(". "), std::string::npos) << "one sentence: " << notice.Text;
        // UTF-16 units as the balloon counts them: Cyrillic and digits are one each.
        std::size_t units = 0;
        for (unsigned char ch : notice.Text) units += (ch & 0xC0) != 0x80;
        EXPECT_LE(units, 255u) << notice.Text;
    }
}
