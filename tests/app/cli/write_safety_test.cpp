// What writing a file does to what was there: on a filesystem with no byte left the old files stay
// as they were and no temporary is left; a file written over keeps its mode, a new one takes the
// umask's, a read-only one is refused, and a symbolic link is written through and stays a link,
// but for a link that another user left in a folder all may write to, which is refused.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <functional>

#include "tests/app/cli/run_checks.h"

namespace app_test {
namespace {

using Args = std::vector<std::string>;

// Uses lstat, so a symbolic link gives its own mode and not that of the file it names. The mask
// keeps the setuid, setgid and sticky bits besides the permissions. A path that cannot be read
// gives 0.
mode_t ModeOf(const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Modes are compared as text so that a failure prints them in octal: 0640 gives "0640", where the
// bare number would print as 416. At least three digits follow the leading zero, so 022 gives
// "0022".
std::string Octal(mode_t m) {
    char s[16];
    std::snprintf(s, sizeof s, "0%03o", static_cast<unsigned>(m));
    return s;
}

// ---------------------------------------------------------------------------------------------
// A filesystem with no byte free.

class FullFilesystemTest : public ChildAppTest {
protected:
    // Mounts a tmpfs of 4 MiB inside the test's folder, small enough to fill quickly. A skip
    // returns from here with `mounted_` still false, and the test body is then not run.
    void SetUp() override {
        ChildAppTest::SetUp();
        full_ = dir_ / "full";
        fs::create_directories(full_);
        if (::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a small filesystem needs root, and this runs as uid " << ::geteuid();
        if (::mount("tmpfs", full_.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
            GTEST_SKIP() << "skipped: cannot mount a tmpfs on " << full_ << ": " << std::strerror(errno);
        mounted_ = true;
    }
    // The unmount comes before the base class's teardown, so that the base no longer finds a mount
    // point in its folder. MNT_DETACH takes the mount out of the tree at once even if something
    // still holds it open. A failure is recorded without returning, so the base's teardown runs
    // either way.
    void TearDown() override {
        if (mounted_ && ::umount2(full_.c_str(), MNT_DETACH) != 0)
            ADD_FAILURE() << "cannot unmount " << full_ << ": " << std::strerror(errno);
        mounted_ = false;
        ChildAppTest::TearDown();
    }

    // Writes a filler file until the filesystem refuses a single byte more.
    void Fill() {
        const fs::path filler = full_ / "filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        std::vector<char> chunk(1 << 16, 'f');
        // Writes blocks of 64 KiB until one is refused, then halves the size and goes on, down to
        // single bytes: 65536, 32768 and so on to 1, after which the division gives 0 and ends the
        // loop. A short write counts as progress and is followed by another. An error other than
        // ENOSPC ends the test.
        for (std::size_t size = chunk.size(); size > 0; size /= 2)
            for (;;) {
                ssize_t n = ::write(fd, chunk.data(), size);
                if (n > 0) continue;
                ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
                break;
            }
        ::close(fd);
        struct statvfs vfs{};
        ASSERT_EQ(::statvfs(full_.c_str(), &vfs), 0);
        ASSERT_EQ(vfs.f_bavail, 0u) << "the filesystem still has room";
        // Cleared so that the check below cannot be satisfied by the ENOSPC left over from the
        // filling.
        errno = 0;
        // An empty file needs no data block, so it can still be created on a full tmpfs; it is the
        // first byte that must fail. A writer under test can likewise get as far as creating a
        // file and then fail.
        fd = ::open((full_ / "probe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "x", 1), -1) << "a new file still takes a byte";
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
        // Only the probe goes. The filler stays, as it is what keeps the filesystem full while the
        // cases run.
        fs::remove(full_ / "probe");
    }

    fs::path full_;
    bool mounted_ = false;
};

TEST_F(FullFilesystemTest, NothingOldIsLostAndNoTemporaryIsLeft) {
    // A varied input whose output of any format takes far more than a page.
    ASSERT_TRUE(WriteImage(PathOf("in.exr"), VariedImage(512, 512, 4, 0.0f, 1.0f, 11)));
    Image small = VariedImage(16, 16, 4, 0.0f, 1.0f, 12);
    // The earlier files have to be made before Fill, while there is still room. They are 16 by 16
    // pixels so that all of them fit in the small filesystem, with half floats for EXR and 8 bits
    // for the others.
    for (const char* ext : {"png", "tif", "exr"}) {
        small.type = std::string(ext) == "exr" ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT8;
        ASSERT_TRUE(WriteImage((full_ / (std::string("keep.") + ext)).string(), small)) << ext;
    }
    // JPEG holds no alpha channel, so its earlier file is made apart with three channels.
    Image rgb = VariedImage(16, 16, 3, 0.0f, 1.0f, 13);
    rgb.type = OIIO::TypeDesc::UINT8;
    ASSERT_TRUE(WriteImage((full_ / "keep.jpg").string(), rgb));
    ProgramResult made = Tintrix({"scene", "new", "full/keep.txs", "--set", "gamma=1.4"});
    ASSERT_EQ(made.status, 0) << made.Describe();
    // A fatal failure inside a helper returns only from the helper. The wrapper stops the test
    // here, as the cases would mean nothing with room left.
    ASSERT_NO_FATAL_FAILURE(Fill());

    // `target` is the path the error has to name. The last row writes a file that does not exist
    // yet; the others write over one made above.
    const struct {
        const char* what;
        Args args;
        const char* target;
    } cases[] = {
        {"apply to PNG", {"apply", "in.exr", "full/keep.png", "--quiet"}, "full/keep.png"},
        {"apply to JPEG", {"apply", "in.exr", "full/keep.jpg", "--quiet"}, "full/keep.jpg"},
        {"apply to TIFF", {"apply", "in.exr", "full/keep.tif", "--quiet"}, "full/keep.tif"},
        {"apply to EXR", {"apply", "in.exr", "full/keep.exr", "--quiet"}, "full/keep.exr"},
        {"preview", {"preview", "full/keep.png", "--size", "512", "--map", "src_tex=noise:4"}, "full/keep.png"},
        {"scene set", {"scene", "set", "full/keep.txs", "gamma=2"}, "full/keep.txs"},
        {"scene new", {"scene", "new", "full/new.txs", "--set", "gamma=2"}, "full/new.txs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so that a change made by one case is not reported again by
        // those after it.
        const Snapshot before = Snap(dir_);
        const std::vector<std::string> listing = Listing(full_);
        ProgramResult r = Tintrix(c.args);
        EXPECT_TRUE(FailsWithOneLine(r, c.target));
        const Snapshot after = Snap(dir_);
        EXPECT_TRUE(after == before) << "the folder changed:" << Differences(before, after);
        EXPECT_EQ(Join(Listing(full_)), Join(listing));
    }
    // Creating a name works even when full, so a failed `scene new` could leave an empty file
    // behind; this rules that out.
    EXPECT_FALSE(fs::exists(full_ / "new.txs"));
}

// ---------------------------------------------------------------------------------------------
// Modes, read-only files and symbolic links.

// A verb as it writes a target: the command, and how to make a good earlier version of the target.
struct Writer {
    const char* what;
    const char* ext;
    // Builds the command line for a target, so that one test body can aim each verb at a plain
    // file, a link or a reference path.
    std::function<Args(const std::string& target)> args;
    // False only for `scene set`, which edits a scene that is already there. Tests of new files
    // pass it by, and Expected gives it an earlier file first.
    bool creates;  // can write a file that does not exist yet
};

class TargetFileTest : public ChildAppTest {
protected:
    void SetUp() override {
        ChildAppTest::SetUp();
        Image in = VariedImage(12, 9, 4, 0.0f, 1.0f, 21);
        in.type = OIIO::TypeDesc::UINT8;
        ASSERT_TRUE(WriteImage(PathOf("in.png"), in));
        // `ref` takes the outputs Expected makes and `real` the files that links lead to. Both
        // exist from the start, so neither appears between two listings.
        fs::create_directories(PathOf("ref"));
        fs::create_directories(PathOf("real"));
    }

    // What each command writes differs from what MakeOld leaves, so the tests can tell a written
    // file from an untouched one. `scene new` carries --force because most tests aim it at a file
    // that exists.
    const std::vector<Writer>& Writers() const {
        static const std::vector<Writer> writers = {
            {"apply", "png",
             [](const std::string& t) { return Args{"apply", "in.png", t, "--quiet", "--set", "pre_invert=1"}; }, true},
            {"preview", "png", [](const std::string& t) { return Args{"preview", t, "--size", "8"}; }, true},
            {"scene new", "txs", [](const std::string& t) { return Args{"scene", "new", t, "--set", "gamma=1.7", "--force"}; },
             true},
            {"scene set", "txs", [](const std::string& t) { return Args{"scene", "set", t, "gamma=2"}; }, false},
        };
        return writers;
    }

    // A good earlier file at `path`, of the writer's kind.
    void MakeOld(const Writer& w, const std::string& path) {
        if (std::string(w.ext) == "txs") {
            ProgramResult r = Tintrix({"scene", "new", path, "--set", "hsl_on=1"});
            ASSERT_EQ(r.status, 0) << r.Describe();
        } else {
            // 5 by 4 pixels, unlike the 12 by 9 input that `apply` reads, so the old image cannot
            // equal the new output. A failed ASSERT here leaves only this helper, so a caller that
            // must stop wraps the call.
            Image old = VariedImage(5, 4, 4, 0.0f, 1.0f, 22);
            old.type = OIIO::TypeDesc::UINT8;
            ASSERT_TRUE(WriteImage(PathOf(path), old));
        }
    }

    // What the writer writes over an earlier file, written at a path of no interest.
    std::string Expected(const Writer& w) {
        const std::string ref = std::string("ref/expected.") + w.ext;
        fs::remove(PathOf(ref));
        // The result of `scene set` depends on the scene it edits, so the reference starts from
        // the same earlier file as the real target. The other writers start with no file there.
        if (!w.creates) MakeOld(w, ref);
        ProgramResult r = Tintrix(w.args(ref));
        EXPECT_EQ(r.status, 0) << r.Describe();
        std::string bytes = ReadFile(PathOf(ref));
        // Removed again so that the reference does not show up in a listing or get in the way of
        // the next call.
        fs::remove(PathOf(ref));
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }

    // The mask goes to the child through its options; this process keeps its own, so the files the
    // test makes itself are not affected.
    ProgramResult RunWithUmask(const Args& args, mode_t mask) {
        ProgramOptions o = Options();
        o.umask = mask;
        return Tintrix(args, o);
    }
};

TEST_F(TargetFileTest, AFileWrittenOverKeepsItsMode) {
    for (const Writer& w : Writers())
        for (mode_t mode : {0640, 0600, 0604, 0660}) {
            SCOPED_TRACE(std::string(w.what) + ", mode " + Octal(mode));
            const std::string target = std::string("target.") + w.ext;
            fs::remove(PathOf(target));
            ASSERT_NO_FATAL_FAILURE(MakeOld(w, target));
            // Set by chmod after the file is made, since the mode a file is created with is cut by
            // the umask. None of the modes is 0644, which a plain new file would get below.
            ASSERT_EQ(::chmod(PathOf(target).c_str(), mode), 0);
            const std::string old = ReadFile(PathOf(target));
            ProgramResult r = RunWithUmask(w.args(target), 022);  // the umask alone would give 0644
            EXPECT_EQ(r.status, 0) << r.Describe();
            EXPECT_EQ(Octal(ModeOf(PathOf(target))), Octal(mode));
            EXPECT_NE(ReadFile(PathOf(target)), old) << "the file was written";
        }
}

TEST_F(TargetFileTest, ANewFileTakesTheUmasksMode) {
    for (const Writer& w : Writers()) {
        if (!w.creates) continue;
        for (mode_t mask : {027, 077, 002, 022}) {
            SCOPED_TRACE(std::string(w.what) + ", umask " + Octal(mask));
            const std::string target = std::string("new.") + w.ext;
            // A file left from the round before would pass its own mode on, as the test above
            // shows, and hide what the umask does.
            fs::remove(PathOf(target));
            ProgramResult r = RunWithUmask(w.args(target), mask);
            EXPECT_EQ(r.status, 0) << r.Describe();
            // New files start from 0666 less the mask's bits: 027 gives 0640, 077 gives 0600, 002
            // gives 0664 and 022 gives 0644.
            EXPECT_EQ(Octal(ModeOf(PathOf(target))), Octal(0666 & ~mask));
        }
    }
}

// None of these modes has a write bit. The kernel lets root write to such files all the same, so
// under root the refusal has to come from the program's own look at the mode.
TEST_F(TargetFileTest, AReadOnlyFileIsRefusedEvenForRoot) {
    for (const Writer& w : Writers())
        for (mode_t mode : {0444, 0400, 0555}) {
            SCOPED_TRACE(std::string(w.what) + ", mode " + Octal(mode));
            const std::string target = std::string("locked.") + w.ext;
            if (fs::exists(PathOf(target))) ::chmod(PathOf(target).c_str(), 0644);
            fs::remove(PathOf(target));
            ASSERT_NO_FATAL_FAILURE(MakeOld(w, target));
            ASSERT_EQ(::chmod(PathOf(target).c_str(), mode), 0);
            // Taken after the chmod, so that the comparison covers only what the program did.
            const Snapshot before = Snap(dir_);
            ProgramResult r = Tintrix(w.args(target));
            EXPECT_TRUE(FailsWithOneLine(r, target));
            EXPECT_NE(r.err.find("is read-only"), std::string::npos) << r.err;
            const Snapshot after = Snap(dir_);
            EXPECT_TRUE(after == before) << "the folder changed:" << Differences(before, after);
            EXPECT_EQ(Octal(ModeOf(PathOf(target))), Octal(mode));
        }
}

TEST_F(TargetFileTest, ASymbolicLinkIsWrittenThroughAndStaysALink) {
    const struct {
        const char* what;
        // Left empty for the absolute path, which is known only once the test's folder is, and is
        // filled in below.
        std::string link, pointsTo;  // pointsTo: as the link holds it, from the link's folder
        std::string file;            // the file it names, from the test's folder
    } links[] = {
        {"beside it", "link", "target", "target"},
        {"into another folder", "link", "real/target", "real/target"},
        {"by an absolute path", "link", "", "real/target"},
        {"through a second link", "link", "hop", "real/target"},
    };
    for (const Writer& w : Writers())
        for (const auto& l : links) {
            SCOPED_TRACE(std::string(w.what) + ", a link " + l.what);
            const std::string ext = std::string(".") + w.ext;
            const std::string link = l.link + ext, file = l.file + ext;
            // Clears what an earlier row or writer left under these names. Removing a link takes
            // away the link itself and not the file it leads to.
            for (const std::string& p : {link, file, std::string("hop") + ext}) fs::remove(PathOf(p));
            ASSERT_NO_FATAL_FAILURE(MakeOld(w, file));
            ASSERT_EQ(::chmod(PathOf(file).c_str(), 0640), 0);
            std::string pointsTo = l.pointsTo.empty() ? PathOf(file) : l.pointsTo + ext;
            // This row makes a chain, link to hop to real/target, which the program has to follow
            // to its end; `hop` must stay a link as well as the first.
            if (l.pointsTo == "hop") fs::create_symlink("real/target" + ext, PathOf("hop" + ext));
            fs::create_symlink(pointsTo, PathOf(link));
            // Both folders are listed once the links exist, because a temporary could be left
            // beside the link or beside the file it names.
            const std::vector<std::string> top = Listing(dir_), real = Listing(PathOf("real"));
            const std::string expected = Expected(w);

            ProgramResult r = Tintrix(w.args(link));
            EXPECT_EQ(r.status, 0) << r.Describe();
            std::error_code ec;
            EXPECT_TRUE(fs::is_symlink(PathOf(link))) << "the link is a link still";
            // The link must hold the same text as before, not merely lead to the same file. If it
            // is no longer a link, both sides are empty and only the check above fails.
            EXPECT_EQ(fs::read_symlink(PathOf(link), ec).string(), fs::is_symlink(PathOf(link)) ? pointsTo : "");
            // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of two whole
            // files.
            EXPECT_TRUE(ReadFile(PathOf(file)) == expected) << "the file the link names holds what was written";
            EXPECT_EQ(Octal(ModeOf(PathOf(file))), "0640");
            EXPECT_EQ(Join(Listing(dir_)), Join(top)) << "no temporary left";
            EXPECT_EQ(Join(Listing(PathOf("real"))), Join(real)) << "no temporary left";
        }
}

// A link in a sticky folder that all may write to (as /tmp) is followed only when it is the
// caller's or the folder owner's, as the kernel follows links there: another user's link cannot
// turn the write into one over a file of the caller's choosing elsewhere.
TEST_F(TargetFileTest, ALinkOfAnotherUserInASharedFolderIsFollowedOnlyAsTheKernelWould) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: giving a link to another user needs root, and this runs as uid " << ::geteuid();
    // The caller is 0 because the test goes on only as root. The other two ids need no accounts,
    // as chown takes bare numbers.
    constexpr uid_t kCaller = 0, kOther = 4242, kThird = 4343;
    const struct {
        const char* what;
        // Refusal needs the sticky bit and write permission for all together: 01777 has both,
        // 00777 lacks the first and 01775 the second, so the last two rows are followed whoever
        // owns the link.
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
        bool throughHop;  // the caller's own link, elsewhere, leads to the shared link
    } cases[] = {
        {"another user's link in a sticky folder all may write to", 01777, kCaller, kOther, false, false},
        {"reached through the caller's own link", 01777, kCaller, kOther, false, true},
        {"another user's link in a third user's sticky folder", 01777, kThird, kOther, false, false},
        {"the caller's own link there", 01777, kCaller, kCaller, true, false},
        {"the folder owner's link there", 01777, kOther, kOther, true, false},
        {"another user's link in a folder all may write to, not sticky", 00777, kCaller, kOther, true, false},
        {"another user's link in a sticky folder only its group may write to", 01775, kCaller, kOther, true, false},
    };
    for (const Writer& w : Writers())
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.what) + ", " + c.what);
            const std::string ext = std::string(".") + w.ext;
            const std::string shared = "shared", link = "shared/shot" + ext, victim = "real/notes" + ext;
            // The folder is made afresh for each row, so no owner or mode carries over from the
            // one before.
            fs::remove_all(PathOf(shared));
            fs::remove(PathOf("hop" + ext));
            fs::remove(PathOf(victim));
            fs::create_directories(PathOf(shared));
            ASSERT_EQ(::chown(PathOf(shared).c_str(), c.folderOwner, c.folderOwner), 0) << std::strerror(errno);
            ASSERT_EQ(::chmod(PathOf(shared).c_str(), c.folderMode), 0) << std::strerror(errno);
            ASSERT_NO_FATAL_FAILURE(MakeOld(w, victim));
            // The link holds an absolute path, since a relative one would be looked up from within
            // `shared`.
            fs::create_symlink(PathOf(victim), PathOf(link));
            // lchown gives away the link itself; chown would follow it and change the owner of the
            // victim file.
            ASSERT_EQ(::lchown(PathOf(link).c_str(), c.linkOwner, c.linkOwner), 0) << std::strerror(errno);
            std::string target = link;
            if (c.throughHop) {
                target = "hop" + ext;
                // The hop belongs to the caller and lies outside the shared folder, so it may be
                // followed. The refusal has to come at the second link, which shows that each step
                // is judged and not just the first.
                fs::create_symlink(link, PathOf(target));
            }
            const std::string old = ReadFile(PathOf(victim));
            // Where the link is refused, the victim must still hold its old bytes.
            const std::string expected = c.followed ? Expected(w) : old;

            ProgramResult r = Tintrix(w.args(target));
            if (c.followed) {
                EXPECT_EQ(r.status, 0) << r.Describe();
            } else {
                EXPECT_TRUE(FailsWithOneLine(r, target));
                EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
                if (c.throughHop) {
                    // The command named only the hop, so the message must also give the shared
                    // link for the user to see which one was refused.
                    EXPECT_NE(r.err.find(link), std::string::npos) << "names the link refused: " << r.err;
                }
            }
            EXPECT_TRUE(ReadFile(PathOf(victim)) == expected) << "the file the link names";
            EXPECT_TRUE(fs::is_symlink(PathOf(link))) << "the link is a link still";
            EXPECT_EQ(Join(Listing(PathOf(shared))), Join({"shot" + ext})) << "no temporary left";
        }
    fs::remove_all(PathOf("shared"));
}

}  // namespace
}  // namespace app_test
