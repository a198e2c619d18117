// The file functions the export relies on, on the platform's own file system:
// Cyrillic names, a file standing where a folder goes, replacing renames, and
// the Russian reason for a failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PathOf;
using testsupport::TempFolder;

// Puts PathDelim between the two parts as they are, so a folder that already ends in a separator
// would get a second one.
std::string Join(const std::string& folder, const std::string& name) {
    return folder + PathDelim + name;
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete on return; binary mode keeps the text byte for byte.
    std::ofstream(PathOf(path), std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    // A missing or unreadable file gives an empty string, because the failed stream's iterator
    // already equals the end iterator.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t EntriesIn(const std::string& folder) {
    // Counts only the folder's direct entries and does not recurse; the tests use it to show that
    // a call left no stray file behind.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(PathOf(folder)), {}));
}

TEST(Files, ForceDirectoriesMakesEveryMissingFolderOfACyrillicPath) {
    TempFolder root("files");
    // Three levels below the temporary root, none of which exist yet, with a space and Cyrillic
    // letters in the first one.
    const std::string tracks = Join(Join(Join(root.Utf8(), "Треки диспетчера"), "plt"), "2024");
    ASSERT_TRUE(ForceDirectories(tracks));
    EXPECT_TRUE(DirectoryExists(tracks));
    EXPECT_FALSE(FileExists(tracks));
    // ExtractFileDir of tracks is the "plt" level, so this shows the levels in between were made
    // as well.
    EXPECT_TRUE(DirectoryExists(ExtractFileDir(tracks)));
    EXPECT_TRUE(ForceDirectories(tracks)) << "a folder that exists is no failure";

    // Cleared first so that the check below can only pass if ForceDirectories itself set ENOENT
    // for the empty path.
    errno = 0;
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_EQ(errno, ENOENT);
}

TEST(Files, AFileWhereAFolderGoesIsReportedAsSuch) {
    TempFolder root("files");
    const std::string file = Join(root.Utf8(), "файл");
    WriteText(file, "x");
    // Both the file's own path and a path that would need the file as its folder must fail the
    // same way, with ENOTDIR.
    for (const std::string& path : {file, Join(file, "внутри")}) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_FALSE(ForceDirectories(path));
        EXPECT_EQ(errno, ENOTDIR);
        EXPECT_EQ(SystemErrorText(errno), "Часть пути не является папкой.");
    }
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(ReadText(file), "x") << "the file in the way is left as it was";
}

TEST(Files, AWritableFolderIsToldFromAMissingOneAndTheCheckLeavesNothing) {
    TempFolder root("files");
    EXPECT_TRUE(DirectoryWritable(root.Utf8()));
    // Zero entries means the write probe DirectoryWritable made in the root was removed again.
    EXPECT_EQ(EntriesIn(root.Utf8()), 0u);
    errno = 0;
    EXPECT_FALSE(DirectoryWritable(Join(root.Utf8(), "нет такой")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(SystemErrorText(errno), "Не удаётся найти указанный путь.");
}

TEST(Files, RenameReplacesTheTargetAndDeleteRemoves) {
    TempFolder root("files");
    const std::string older = Join(root.Utf8(), "трек.plt");
    const std::string newer = Join(root.Utf8(), "трек.plt.новый");
    WriteText(older, "old");
    WriteText(newer, "new");
    // The target already exists, so this checks that a rename replaces it.
    ASSERT_TRUE(RenameFile(newer, older));
    EXPECT_FALSE(FileExists(newer));
    EXPECT_EQ(ReadText(older), "new");
    EXPECT_TRUE(DeleteFile(older));
    EXPECT_FALSE(FileExists(older));
    // Deleting a file that is gone fails, and so does renaming a missing source.
    EXPECT_FALSE(DeleteFile(older));
    EXPECT_FALSE(RenameFile(older, newer));
    EXPECT_EQ(EntriesIn(root.Utf8()), 0u);
}

TEST(Files, TheProgramKnowsItsOwnFileAndFolder) {
    const std::string program = GetModuleFileName();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(FileExists(program)) << program;
    const std::string folder = ExtractFileDir(program);
    EXPECT_TRUE(DirectoryExists(folder)) << folder;
    // The program's full name must begin with its folder followed by one separator.
    EXPECT_EQ(program.compare(0, folder.size() + 1, folder + PathDelim), 0) << program;
    // The file name must start right after that separator, at position folder.size() + 1.
    EXPECT_EQ(program.find("win_files_test", folder.size()), folder.size() + 1) << program;
}

TEST(Files, ExtractFileDirDropsTheLastPartAndItsSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/b/c.plt", "/a/b"}, {"/a", "/"}, {"a/b", "a"}, {"name", ""}, {"/", "/"},
    };
    // Cases include "/a" → "/", which keeps the root, "name" → "", which has no separator, and "/"
    // → "/".
    for (const Case& c : cases)
        EXPECT_EQ(ExtractFileDir(c.path), c.folder) << c.path;
}

} // namespace
