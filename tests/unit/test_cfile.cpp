#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "testutil.h"

// What is written through the owner is on disk once the owner is gone:
// the stream was flushed and closed without an explicit close.
TEST(CFile, ClosesTheStreamWhenItGoes) {
    TempDir dir;
    const std::string name = dir.file("a.txt");
    {
        CFile f = CFile::Open(name, "w");
        ASSERT_TRUE(f);
        std::fputs("abc", f);
        EXPECT_EQ(ReadFileText(name), "") << "still buffered while the owner lives";
    }
    EXPECT_EQ(ReadFileText(name), "abc");
}

TEST(CFile, OpenOfAMissingFileLeavesTheOwnerEmpty) {
    TempDir dir;
    CFile f = CFile::Open(dir.file("missing/none.txt"), "r");
    EXPECT_FALSE(f);
    EXPECT_EQ(f.get(), nullptr);
    EXPECT_TRUE(f.Close()) << "nothing open: nothing failed";
}

TEST(CFile, CloseReportsSuccessAndEmptiesTheOwner) {
    TempDir dir;
    CFile f = CFile::Open(dir.file("b.txt"), "w");
    ASSERT_TRUE(f);
    std::fputs("x", f);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.get(), nullptr);
    EXPECT_EQ(ReadFileText(dir.file("b.txt")), "x");
}

// Writing to a full device fails at the latest when the buffered data is
// flushed by fclose: Close has to say so.
TEST(CFile, CloseReportsAFailedFlush) {
    CFile f = CFile::Open("/dev/full", "w");
    if (!f) GTEST_SKIP() << "/dev/full is not available";
    std::fputs("lost", f);
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(f.get(), nullptr);
}

TEST(CFile, MovingHandsTheStreamOverAndAssignmentClosesTheOldOne) {
    TempDir dir;
    CFile first = CFile::Open(dir.file("first.txt"), "w");
    ASSERT_TRUE(first);
    std::FILE* stream = first.get();
    CFile second(std::move(first));
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), stream);

    std::fputs("1", second);
    second = CFile::Open(dir.file("second.txt"), "w");
    // The stream of "first.txt" was closed (and flushed) by the assignment.
    EXPECT_EQ(ReadFileText(dir.file("first.txt")), "1");
    EXPECT_NE(second.get(), nullptr);
}

TEST(CFile, ReleaseGivesTheStreamUpWithoutClosingIt) {
    TempDir dir;
    std::FILE* stream = nullptr;
    {
        CFile f = CFile::Open(dir.file("c.txt"), "w");
        ASSERT_TRUE(f);
        stream = f.Release();
        EXPECT_EQ(f.get(), nullptr);
    }
    // Still open: writing works, and the caller closes it.
    EXPECT_GE(std::fputs("y", stream), 0);
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(ReadFileText(dir.file("c.txt")), "y");
}

TEST(CreateFileBeside, MakesAFreshFileWithThePermissionsOfFopen) {
    TempDir dir;
    const std::string name = dir.file("out.txt");
    const mode_t saved = ::umask(022);
    std::string temp;
    const int fd = CreateFileBeside(name, temp);
    ::umask(saved);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The name itself followed by a dot and six characters of its own.
    ASSERT_EQ(temp.size(), name.size() + 7);
    EXPECT_EQ(temp.substr(0, name.size() + 1), name + ".");
    EXPECT_FALSE(std::filesystem::exists(name));
    struct stat st;
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "0666 less the umask 022";
    EXPECT_EQ(st.st_size, 0);

    std::string second;
    const int fd2 = CreateFileBeside(name, second);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    EXPECT_NE(second, temp) << "every call makes a file of its own";
}

TEST(CreateFileBeside, RefusesADirectoryThatDoesNotExist) {
    TempDir dir;
    std::string temp = "unchanged";
    EXPECT_EQ(CreateFileBeside(dir.file("none/out.txt"), temp), -1);
    EXPECT_EQ(temp, "unchanged");
}
