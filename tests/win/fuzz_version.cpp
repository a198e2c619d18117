// libFuzzer target: the version block reader and the ELF section lookup must
// refuse any input without reading outside it, and every value a query gives
// back must lie inside the buffer that was filled.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_version
//   build/fuzz/bin/fuzz_version -max_total_time=300 -max_len=4096 CORPUS_DIR
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/linux/ElfSection.h"
#include "platform/win/linux/VersionInfo.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void QueryAll(std::span<const std::uint8_t> block, const std::string& extraPath) {
    const DWORD need = versioninfo::BufferSize(block);
    if (need == 0) return;
    std::vector<std::uint8_t> buffer(need);
    Check(versioninfo::Fill(block, buffer.data(), need));
    const char* paths[] = {"\\",
                           "\\VarFileInfo\\Translation",
                           "\\StringFileInfo",
                           "\\StringFileInfo\\041904E3\\FileVersion",
                           "\\StringFileInfo\\041904e3\\ProductName",
                           "",
                           "\\\\x\\"};
    auto query = [&](const char* path) {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueA(buffer.data(), path, &value, &size)) return;
        const auto* p = static_cast<const std::uint8_t*>(value);
        Check(p >= buffer.data() && size <= need && p + size <= buffer.data() + buffer.size());
    };
    for (const char* path : paths)
        query(path);
    query(extraPath.c_str());
    // One byte short must be refused, not cut.
    std::vector<std::uint8_t> small(need - 1);
    Check(!versioninfo::Fill(block, small.data(), need - 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The last bytes, up to the first NUL from the end, double as a query path.
    std::string extraPath;
    for (std::size_t i = size; i > 0 && data[i - 1] != 0 && size - i < 64; --i)
        extraPath.insert(extraPath.begin(), static_cast<char>(data[i - 1]));

    QueryAll({data, size}, extraPath);

    elf::Source file;
    file.size = size;
    file.read = [&](std::uint64_t offset, void* into, std::size_t n) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(into, data + offset, n);
        return true;
    };
    if (const auto section = elf::FindSection(file, VersionSectionName)) {
        Check(section->offset <= size && section->size <= size - section->offset);
        QueryAll({data + section->offset, static_cast<std::size_t>(section->size)}, extraPath);
    }
    return 0;
}
