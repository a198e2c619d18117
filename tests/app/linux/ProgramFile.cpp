#include "tests/app/ProgramFile.h"

#include "platform/win/Files.h"
#include "tests/win/TestElf.h"

namespace apptest {

// An ELF file; the block is its ".versioninfo" section.
std::string WriteProgramFile(const std::string& path,
                             const std::optional<versionblock::Contents>& block) {
    testelf::Options o;
    if (block) o.section = versionblock::Build(*block);
    testelf::Write(path, testelf::Image(o));
    return path;
}

std::string BuiltProgram(const std::string& name) {
    return ExtractFileDir(GetModuleFileName()) + PathDelim + name;
}

} // namespace apptest
