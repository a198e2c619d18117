// The whole numbers a text says, in order ("ТС 7 из 12, записано файлов: 6"
// gives 7, 12, 6): read byte by byte, so no locale's idea of the letters
// around them matters.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<int> NumbersOf(const std::string& text) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        int n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            n = n * 10 + (text[i] - '0');
        numbers.push_back(n);
    }
    return numbers;
}

} // namespace testsupport
