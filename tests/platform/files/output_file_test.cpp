// The checked writer: the new file appears whole under the target's name or not at all, its
// temporary lies beside the target, and nothing of it is left when the write fails or is given up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "platform/files/output_file.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// must tell the two apart look at the folder's names as well.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An existing file is truncated first. The stream closes on return, so the text is in the file
// before the next step of a test looks at it.
void Put(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Every name in `folder`, hidden ones too.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator leaves out only "." and "..", so a temporary with a leading dot shows up too.
    // The set makes comparisons independent of the order in which the folder is read.
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky. After a
    // failed stat the zeroed struct gives 0.
    return st.st_mode & 07777;
}

// The folder the temporary of `file` lies in: the unnamed file's folder through /proc, or the
// folder of its name.
fs::path TemporaryFolder(const OutputFile& file) {
    fs::path p = file.PathForLibrary();
    // rfind with position 0 is a test for the prefix. The link's text is split at its last slash,
    // which leaves FOLDER; a link that cannot be read gives an empty path, equal to no folder.
    if (p.string().rfind("/proc/self/fd/", 0) == 0) {
        std::error_code ec;
        p = fs::read_symlink(p, ec);  // "FOLDER/#INODE (deleted)"
        if (ec) return {};
    }
    return p.parent_path();
}

class OutputFileTest : public ::testing::Test {
protected:
    TempFolder folder_{"tx_output_file"};
    std::string At(const std::string& name) const { return folder_.PathOf(name); }
};

// How a write ends that must leave the target as it was.
struct Ending {
    const char* name;
    // Called with the file open and four bytes already written to it.
    std::function<void(OutputFile&)> end;
    bool commitFails;  // the ending is a Commit that reports the failure
};

// The "destroyed" entry does nothing on purpose: the file then ends by leaving its scope in the
// test.
const Ending kEndings[] = {
    {"abandoned", [](OutputFile& f) { f.Abandon(); }, false},
    {"destroyed", [](OutputFile&) {}, false},
    {"failed by its caller", [](OutputFile& f) { f.Fail("the encoder gave up"); }, true},
    // A library that wrote more than the writer was told of: the size check refuses the file.
    {"longer than written",
     [](OutputFile& f) {
         // Appending keeps the 4 bytes written so far and adds 11, so the temporary holds 15 while
         // the writer has counted 4.
         std::ofstream more(f.PathForLibrary(), std::ios::binary | std::ios::app);
         more << "stray bytes";
     },
     true},
};

}  // namespace

TEST_F(OutputFileTest, CommitPutsTheWholeFileUnderTheTargetsNameAndLeavesNothingBeside) {
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
        const std::string target = At(replacing ? "old.bin" : "new.bin");
        // Longer than the 12 bytes that follow, so a tail left over from writing into the old file
        // would show in the final comparison.
        if (replacing) Put(target, "the old contents, longer than the new");
        const std::set<std::string> before = Names(folder_.Path());

        OutputFile file;
        std::string error;
        ASSERT_TRUE(file.Open(target, error)) << error;
        ASSERT_TRUE(file.Write("hello, ", 7));
        ASSERT_TRUE(file.Write("world", 5));
        // Until the commit the target is what it was and no other name has appeared.
        EXPECT_EQ(Names(folder_.Path()), before);
        EXPECT_EQ(Contents(target), replacing ? "the old contents, longer than the new" : "");
        // The temporary has to share the target's folder, because a file can be given its final
        // name in one step only within one file system.
        EXPECT_EQ(TemporaryFolder(file), folder_.Path());
        EXPECT_EQ(file.Extent(), 12u);

        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_EQ(Contents(target), "hello, world");
        std::set<std::string> after = before;
        // Adds the name for a new file and changes nothing when one was replaced, so both passes
        // share the same check.
        after.insert(fs::path(target).filename().string());
        EXPECT_EQ(Names(folder_.Path()), after);
    }
}

TEST_F(OutputFileTest, AWriteThatEndsWithoutACommitLeavesTheTargetAndTheFolderAsTheyWere) {
    for (const Ending& ending : kEndings) {
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(ending.name) + (replacing ? ", replacing a file" : ", a new file"));
            const std::string target = At("out.bin");
            // Clears what the previous pass left; removing a missing file is no error here.
            fs::remove(target);
            if (replacing) Put(target, "kept");
            const std::set<std::string> before = Names(folder_.Path());
            {
                // The inner block ends the writer's life before the folder is examined, so
                // whatever its destructor cleans up is already gone by then.
                OutputFile file;
                std::string error;
                ASSERT_TRUE(file.Open(target, error)) << error;
                ASSERT_TRUE(file.Write("lost", 4));
                ending.end(file);
                if (ending.commitFails) {
                    EXPECT_FALSE(file.Commit(error));
                    EXPECT_FALSE(error.empty());
                }
            }
            EXPECT_EQ(Names(folder_.Path()), before);
            // For a new file the comparison of names has already shown that no target appeared.
            if (replacing) {
                EXPECT_EQ(Contents(target), "kept");
            }
        }
    }
}

TEST_F(OutputFileTest, TheFirstFailedWriteSticksAndCommitReportsIt) {
    const std::string target = At("out.bin");
    Put(target, "kept");
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, error)) << error;
    file.Fail("the encoder gave up");
    EXPECT_TRUE(file.Failed());
    // After a failure further writes are refused, and the refusal must not replace the recorded
    // reason: Commit still reports the first one.
    EXPECT_FALSE(file.Write("more", 4));
    EXPECT_FALSE(file.Commit(error));
    EXPECT_EQ(error, "the encoder gave up");
    EXPECT_EQ(Contents(target), "kept");
}

TEST_F(OutputFileTest, WritesAtOffsetsAreReadBackAndSetTheExtent) {
    const std::string target = At("patched.bin");
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, error)) << error;
    ASSERT_TRUE(file.Write("HEADxxxxbody", 12));
    // Bytes 4 to 7 lie inside the 12 already written, so the extent stays as it is. Only a write
    // that ends past it makes it grow.
    ASSERT_TRUE(file.WriteAt("SIZE", 4, 4));  // a header patched after the body
    EXPECT_EQ(file.Extent(), 12u);
    char back[4] = {};
    ASSERT_EQ(file.ReadAt(back, 4, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "SIZE");
    // One byte at offset 15 makes the extent 16, and bytes 12 to 14, which nobody wrote, read as
    // zeros.
    ASSERT_TRUE(file.WriteAt("!", 1, 15));  // past the end: the gap is part of the file
    EXPECT_EQ(file.Extent(), 16u);
    ASSERT_TRUE(file.Commit(error)) << error;
    // The length is given because the literal contains zero bytes; without it the string would end
    // after "body".
    EXPECT_EQ(Contents(target), std::string("HEADSIZEbody\0\0\0!", 16));
}

TEST_F(OutputFileTest, ALibraryWritingThroughItsOwnNameIsAcceptedOnceItsSizeIsTaken) {
    const std::string target = At("library.bin");
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, error)) << error;
    {
        // The library writes through a stream of its own, so the writer does not see the bytes.
        // The block closes that stream, and so flushes it, before the size is taken.
        std::ofstream lib(file.PathForLibrary(), std::ios::binary);
        lib << "written by a library";
    }
    // Commit compares the file's size with the extent, so without this step it would refuse the 20
    // bytes as more than was written.
    ASSERT_TRUE(file.TakeWrittenSize());
    EXPECT_EQ(file.Extent(), 20u);
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Contents(target), "written by a library");
}

TEST_F(OutputFileTest, ASymbolicLinkIsFollowedAndStaysALink) {
    fs::create_directory(At("real"));
    const std::string real = At("real/file.txt");
    Put(real, "old");
    // A chain of links, relative and absolute, from another folder.
    fs::create_symlink(real, At("absolute"));
    // A relative link is resolved from the folder it lies in, so this one leads to "absolute" and
    // from there to the real file: two links in a row.
    fs::create_symlink("absolute", At("relative"));
    for (const char* link : {"absolute", "relative"}) {
        SCOPED_TRACE(link);
        OutputFile file;
        std::string error;
        ASSERT_TRUE(file.Open(At(link), error)) << error;
        // The temporary belongs beside the file at the end of the chain, not beside the link that
        // was opened.
        EXPECT_EQ(TemporaryFolder(file), fs::path(At("real")));
        // The text differs for each link, so the second pass cannot succeed on what the first one
        // left.
        const std::string text = std::string("through ") + link;
        ASSERT_TRUE(file.Write(text.data(), text.size()));
        ASSERT_TRUE(file.Commit(error)) << error;
        // Giving the new file the link's own name would have put a regular file in the link's
        // place.
        EXPECT_TRUE(fs::is_symlink(At("absolute")));
        EXPECT_TRUE(fs::is_symlink(At("relative")));
        EXPECT_EQ(Contents(real), text);
        EXPECT_EQ(Names(At("real")), std::set<std::string>{"file.txt"});
    }
}

TEST_F(OutputFileTest, TheNewFileKeepsTheModeOfTheOneItReplacesOrElseTakesTheUmasks) {
    struct Case {
        const char* name;
        bool exists;
        mode_t mode;  // of the file replaced, or the umask for a new file
        // A new file gets 0666 less the umask: 022 leaves 0644 and 077 leaves 0600. A replaced
        // file passes on its mode whatever the umask is.
        mode_t expected;
    };
    const Case cases[] = {
        {"replacing 0640", true, 0640, 0640},
        {"replacing 0755", true, 0755, 0755},
        {"replacing 0600", true, 0600, 0600},
        {"new under umask 022", false, 022, 0644},
        {"new under umask 077", false, 077, 0600},
    };
    // The umask belongs to the whole process, so the old one is kept and put back after the last
    // case. Starting from 022 makes the result the same wherever the test runs.
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = At("moded.bin");
        // Otherwise the mode of the file from the previous case would be inherited.
        fs::remove(target);
        if (c.exists) {
            Put(target, "old");
            // chmod sets the mode exactly, while a mode given at creation would be reduced by the
            // umask.
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        } else {
            ::umask(c.mode);
        }
        std::string error;
        ASSERT_TRUE(WriteWholeFile(target, "new", 3, error)) << error;
        ::umask(022);
        EXPECT_EQ(ModeOf(target), c.expected);
        EXPECT_EQ(Contents(target), "new");
    }
    ::umask(saved);
}

TEST_F(OutputFileTest, TargetsThatCannotBeWrittenAreRefusedWithTheReasonAndLeftAlone) {
    fs::create_directory(At("a folder"));
    Put(At("read-only"), "kept");
    ASSERT_EQ(::chmod(At("read-only").c_str(), 0444), 0);
    // Opening a FIFO for writing normally waits for a reader, so the refusal has to come from the
    // file's type.
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
    // The two links point at each other, so following them has no end. Creating the first one
    // works because a link's target need not exist.
    fs::create_symlink("loop2", At("loop1"));
    fs::create_symlink("loop1", At("loop2"));
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"", "no file name given"},
        {At("a folder"), "is a folder"},
        // Refused for root as well, as cp refuses it.
        {At("read-only"), "is read-only"},
        {At("fifo"), "is not a regular file"},
        {At("missing/out.bin"), "the folder '" + At("missing") + "' does not exist"},
        {At("loop1"), "too many levels of symbolic links"},
    };
    const std::set<std::string> before = Names(folder_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OutputFile file;
        std::string error;
        EXPECT_FALSE(file.Open(c.path, error));
        EXPECT_EQ(error, c.error);
        // The same path goes through the one-call form too, which must refuse it just as Open
        // does.
        EXPECT_FALSE(WriteWholeFile(c.path, "x", 1, error));
    }
    EXPECT_EQ(Names(folder_.Path()), before);
    EXPECT_EQ(Contents(At("read-only")), "kept");
}

TEST_F(OutputFileTest, AFolderWithoutWritePermissionIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder, so the refusal cannot be seen";
    fs::create_directory(At("closed"));
    // Mode 0555 still lets the folder be listed and entered, so the missing write permission is
    // the one thing that can cause the refusal.
    ASSERT_EQ(::chmod(At("closed").c_str(), 0555), 0);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(At("closed/out.bin"), "x", 1, error));
    EXPECT_EQ(error, "the folder '" + At("closed") + "' is not writable");
    ::chmod(At("closed").c_str(), 0755);
}

TEST_F(OutputFileTest, TemporariesOfDeadRunsAreRemovedAndThoseOfLiveOnesKept) {
    const std::string target = At("out.bin");
    // Named as a writer names them; a live writer holds a lock on its own.
    const std::string dead = At(".out.bin.tintrix-0123456789abcdef.tmp");
    const std::string live = At(".out.bin.tintrix-fedcba9876543210.tmp");
    // The last two names each miss by one part: this one belongs to another target, and the next
    // has the right start but not the ending of a temporary.
    const std::string otherTargets = At(".other.bin.tintrix-0123456789abcdef.tmp");
    const std::string notATemporary = At(".out.bin.tintrix-notes.txt");
    for (const std::string& p : {dead, live, otherTargets, notATemporary}) Put(p, "left");
    // An flock lock belongs to the open file description, so it keeps out a second open even
    // within the same process. That lets the test play the live writer itself, until the
    // descriptor is closed.
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    std::string error;
    // An ordinary successful write is what triggers the clearing away; no separate call is made
    // for it.
    ASSERT_TRUE(WriteWholeFile(target, "new", 3, error)) << error;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(otherTargets));
    EXPECT_TRUE(fs::exists(notATemporary));
    ::close(held);
}
