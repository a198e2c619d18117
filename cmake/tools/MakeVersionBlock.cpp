// Build-time tool: writes a version block file for cmake/VersionBlock.cmake.
//
//   trassant-make-version-block OUT VERSION LANGUAGE CODEPAGE [NAME=VALUE ...]
//
// VERSION is up to four dotted numbers ("1.0"), LANGUAGE and CODEPAGE are hex
// ("0419" "04E3"), every NAME=VALUE (UTF-8) becomes a string of the one table.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win/VersionBlock.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: " << argv[0] << " OUT VERSION LANGUAGE CODEPAGE [NAME=VALUE ...]\n";
        return 2;
    }
    versionblock::Contents c;
    unsigned v[4] = {0, 0, 0, 0};
    if (std::sscanf(argv[2], "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) < 1) {
        std::cerr << "bad version: " << argv[2] << "\n";
        return 2;
    }
    for (int i = 0; i < 4; ++i)
        c.fileVersion[i] = c.productVersion[i] = v[i];
    c.translations.emplace_back(static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 16)),
                                static_cast<std::uint16_t>(std::strtoul(argv[4], nullptr, 16)));
    for (int i = 5; i < argc; ++i) {
        const std::string pair = argv[i];
        const auto eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "expected NAME=VALUE: " << pair << "\n";
            return 2;
        }
        c.strings.emplace_back(FromUtf8(pair.substr(0, eq)), FromUtf8(pair.substr(eq + 1)));
    }
    const auto block = versionblock::Build(c);
    // Written beside and renamed, so a build stopped half-way leaves no cut block.
    const std::string out = argv[1];
    const std::string tmp = out + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size()));
        if (!f.flush()) {
            std::cerr << "cannot write " << tmp << "\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        return 1;
    }
    return 0;
}
