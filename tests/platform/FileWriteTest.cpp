/*
 * Tests for WriteWholeFile and AppendWholeFile in their Replace and Append modes. They check that
 * a replacement keeps the old file's mode, set-id bits, links and extended attributes, and that a
 * file which cannot be renamed over is written in place, with its old bytes put back when the
 * write fails. They also cover links in shared folders, files that appear or vanish while the new
 * content is put in place, new files that fail and must leave nothing behind, and two writers
 * creating the same log at once. The fixture supplies Dir, the file helpers and SysCallWatch,
 * whose hooks return an errno to inject into a call or 0 to let it through. Each test clears its
 * hooks right after the call, because they capture that test's locals by reference.
 */
#include "platform/FileWrite.h"

#include <cerrno>
#include <latch>
#include <thread>

#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/FileWriteFixture.h"

namespace {

// Writing through a symlink must change the file it names, leave the link a link and keep the
// target's 0604 mode.
TEST_F(FileWrite, AReplacedFileKeepsItsModeAndTheLinkThatNamesIt) {
    const auto real = Dir / "real.log";
    const auto link = Dir / "link.log";
    Write(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
    // The link's target is relative, so it resolves against the link's own folder, Dir.
    fs::create_symlink("real.log", link);
    // A failed attempt comes first: the target must still read "old" before the good write is
    // checked.
    const auto err = WriteOnFullDisk(link);
    EXPECT_TRUE(err);
    EXPECT_EQ(Read(real), "old");
    EXPECT_FALSE(WriteWholeFile(link.string(), "new", TFileWriteMode::Replace));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "new");
    EXPECT_EQ(ModeOf(real), 0604u);

    // A new file gets the mode a plain open gives it.
    const mode_t mask = ::umask(027);
    const auto fresh = Dir / "new.log";
    EXPECT_FALSE(WriteWholeFile(fresh.string(), "x", TFileWriteMode::Replace));
    ::umask(mask);
    EXPECT_EQ(ModeOf(fresh), 0640u);
    // Dir holds just these three names, so neither write left a temporary file behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.log", "new.log", "real.log"}));
}

// Each mode combines a special bit with rwx, and 07700 sets all three special bits with owner-only
// access.
TEST_F(FileWrite, AReplacedFileKeepsItsSetIdAndStickyBits) {
    const auto file = Dir / "tool";
    for (const mode_t mode : {04755, 02755, 01755, 07700}) {
        SCOPED_TRACE(mode);
        fs::remove(file);
        Write(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_EQ(ModeOf(file), mode) << "the kernel does not let the owner set them";
        const ino_t ino = StatOf(file).st_ino;
        EXPECT_FALSE(WriteWholeFile(file.string(), "new", TFileWriteMode::Replace));
        EXPECT_EQ(Read(file), "new");
        EXPECT_NE(StatOf(file).st_ino, ino) << "replaced, not written in place";
        EXPECT_EQ(ModeOf(file), mode);
    }
}

// Each case makes the target's first close fail with EIO, after the data was written, and expects
// the whole write to fail.
TEST_F(FileWrite, AFailedCloseFailsTheWriteAndTakesBackWhatItWrote) {
    const auto log = Dir / "f.log";
    const auto fifo = Dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO gets a non-blocking reader first, because POSIX does not let a writer open a FIFO
    // without blocking until a reader exists.
    TFdReader reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.Get(), 0);
    struct Case {
        const char *what;
        fs::path target;
        TFileWriteMode mode;
        bool secondName; // written in place
    };
    // The hard link in the second case forces Replace to write in place, just as the append does.
    const Case cases[] = {
        {"an append", log, TFileWriteMode::Append, false},
        {"a write in place", log, TFileWriteMode::Replace, true},
        {"a FIFO", fifo, TFileWriteMode::Append, false},
        {"a device", "/dev/null", TFileWriteMode::Replace, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        fs::remove(Dir / "second.log");
        Write(log, "old\n");
        if (c.secondName)
            fs::create_hard_link(log, Dir / "second.log");
        // The target's device and inode let the hook pick out a descriptor on the target itself,
        // whatever name it was opened under.
        const struct stat target = StatOf(c.target);
        bool failed = false;
        // After a good flush, the target's first close reports a failure.
        SysCallWatch().Close = [&](int fd) {
            struct stat st {};
            // Any other descriptor closes normally, and once failed is set every later close
            // passes, so only one close fails per case.
            if (failed || ::fstat(fd, &st) != 0 || st.st_dev != target.st_dev || st.st_ino != target.st_ino)
                return 0;
            failed = true;
            return EIO;
        };
        const auto err = WriteWholeFile(c.target.string(), "new\n", c.mode);
        SysCallWatch().Close = nullptr;
        EXPECT_TRUE(failed);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Step, TFileWriteStep::Write);
        EXPECT_EQ(err->Errno, EIO);
        EXPECT_EQ(err->Note, TFileWriteNote::None);
        // The log reads "old\n" in every case: the append and in-place cases must have taken their
        // bytes back, and the FIFO and device cases never touch it.
        EXPECT_EQ(Read(log), "old\n");
        reader.ReadNow();
    }
}

// Both cases block a rename over the file: a second name would be split off from the new content,
// and a folder without write permission takes no new file.
TEST_F(FileWrite, AFileThatCannotBeRenamedOverIsWrittenInPlaceAndPutBackOnFailure) {
    const auto file = Dir / "f.log";
    const std::string old(500, 'o');
    struct Case {
        const char *what;
        bool needsNonRoot; // root may create files in any folder
        std::function<void()> arrange;
    };
    const Case cases[] = {
        // Every name of the file sees the new content.
        {"a file with a second name", false, [&] { fs::create_hard_link(file, Dir / "second.log"); }},
        {"a folder that takes no new file", true,
         [&] { fs::permissions(Dir, fs::perms::owner_write, fs::perm_options::remove); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Write permission is restored before EmptyDir, because the second case removes it from
        // Dir.
        fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
        EmptyDir();
        Write(file, old);
        c.arrange();
        // The names are read after arrange, so the hard-link case expects both f.log and
        // second.log.
        const auto names = Names();

        // It returns a bool so that AsUser can report the result. The failed write must leave the
        // 500 old bytes and no extra name, and the good write must then show "new" under every
        // name.
        auto writeTwice = [&] {
            const auto err = WriteOnFullDisk(file);
            EXPECT_TRUE(err);
            if (!err)
                return false;
            EXPECT_EQ(err->Step, TFileWriteStep::Write);
            EXPECT_EQ(err->Errno, EFBIG);
            EXPECT_EQ(Read(file), old);
            EXPECT_EQ(Names(), names);

            EXPECT_FALSE(WriteWholeFile(file.string(), "new", TFileWriteMode::Replace));
            for (const auto &name : names)
                EXPECT_EQ(Read(Dir / name), "new") << name;
            return true;
        };
        // Root ignores folder permissions, so the unwritable-folder case gives the file to kNobody
        // and runs as that user.
        if (c.needsNonRoot && ::geteuid() == 0) {
            // The folder is root's: another user may write the file but not add one.
            ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
            EXPECT_TRUE(AsUser(kNobody, writeTwice));
        } else {
            writeTwice();
        }
    }
}

// Both modes must refuse a 0444 file with the plain EACCES an open for writing gives, even though
// the folder would accept a replacement.
TEST_F(FileWrite, AFileTheUserMayNotWriteStaysRefused) {
    // The folder would take a replacement; the file itself is read-only.
    const auto folder = Dir / "own";
    const auto file = folder / "ro.log";
    fs::create_directory(folder);
    Write(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // All of the file's owner and group can be copied: only the check refuses it.
    const uid_t user = ::geteuid() == 0 ? kNobody : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? kNobody : ::getegid();
    ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    ASSERT_EQ(::chown(file.c_str(), user, group), 0);
    auto tryWrites = [&] {
        for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
            const auto err = WriteWholeFile(file.string(), "new", mode);
            EXPECT_TRUE(err);
            if (!err)
                return false;
            // The refusal comes at the Create step, before any byte is written.
            EXPECT_EQ(err->Step, TFileWriteStep::Create);
            EXPECT_EQ(err->Errno, EACCES);
            EXPECT_EQ(err->Note, TFileWriteNote::None);
            EXPECT_EQ(Read(file), "old");
        }
        return true;
    };
    // Root may write any file: the check runs as another user.
    if (::geteuid() == 0)
        EXPECT_TRUE(AsUser(kNobody, tryWrites));
    else
        tryWrites();
    // ro.log is the only entry left in the folder, so no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

// A character device must take the bytes in both modes and still be a character device afterwards:
// no regular file was renamed over it.
TEST_F(FileWrite, ADeviceIsWrittenAsAStreamNotReplaced) {
    for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
        EXPECT_FALSE(WriteWholeFile("/dev/null", "bytes", mode));
        struct stat st {};
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(FileWrite, AFailedInPlaceWritePutsBackEveryOldByteOrSaysItCouldNot) {
    const auto file = Dir / "f.log";
    struct Case {
        const char *what;
        size_t oldSize, newSize;
        int failedSync;    // the file's sync that fails (1: the first); 0: the disk fills during the write
        bool putBackFails; // every write after that fails too
    };
    const Case cases[] = {
        {"shorter content, the sync fails", 5000, 100, 1, false},
        {"shorter content, the sync after the cut fails", 5000, 100, 2, false},
        {"longer content, the sync fails", 5000, 8000, 1, false},
        {"empty content, the sync fails", 5000, 0, 1, false},
        {"longer content, the disk fills", 5000, 9000, 0, false},
        {"shorter content, the sync fails and so does the putting back", 5000, 100, 1, true},
        {"longer content, the disk fills and the putting back fails", 5000, 9000, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyDir();
        std::string old(c.oldSize, '\0');
        // The byte at index i is 1 + (i * 7) % 251, so it is always between 1 and 251 and never
        // zero. For i = 36, 252 % 251 = 1 gives 2. A stretch that was cut off and refilled with
        // zeros therefore cannot pass for old content.
        for (size_t i = 0; i < old.size(); ++i)
            old[i] = static_cast<char>(1 + i * 7 % 251);
        Write(file, old);
        fs::create_hard_link(file, Dir / "second.log");
        const ino_t ino = StatOf(file).st_ino;
        // Only descriptors on the file's inode are affected, so syncs and writes on the folder or
        // on other files pass untouched.
        auto ours = [&](int fd) {
            struct stat st {};
            return ::fstat(fd, &st) == 0 && st.st_ino == ino;
        };
        int syncs = 0;
        bool failed = false;
        // The file's syncs are counted and the c.failedSync-th one fails with EIO, once. With
        // failedSync 0 the count never matches, so no sync fails.
        SysCallWatch().Fsync = [&](int fd) {
            if (!ours(fd) || failed || ++syncs != c.failedSync)
                return 0;
            failed = true;
            return EIO;
        };
        SysCallWatch().Write = [&](int fd) {
            // putBack is read before failed may change, so only writes after the failure count as
            // putting back. Those are the only writes that fail when putBackFails is set.
            const bool putBack = failed;
            // The disk is full once the file reached the limit.
            if (c.failedSync == 0 && ours(fd) && !failed)
                failed = ::lseek(fd, 0, SEEK_END) >= 6000;
            return c.putBackFails && putBack && ours(fd) ? EIO : 0;
        };
        std::optional<TFileWriteError> err;
        {
            // A 6000-byte limit makes the 9000-byte write fail with EFBIG. The inner scope lifts
            // the limit before the file is read back.
            TFileSizeLimit full(c.failedSync ? RLIM_INFINITY : 6000);
            err = WriteWholeFile(file.string(), std::string(c.newSize, 'n'), TFileWriteMode::Replace);
        }
        SysCallWatch().Fsync = nullptr;
        SysCallWatch().Write = nullptr;
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Step, TFileWriteStep::Write);
        EXPECT_EQ(err->Errno, c.failedSync ? EIO : EFBIG);
        EXPECT_TRUE(failed);
        // When putting back also fails, only the note and its text are checked, because the file's
        // content is then unknown.
        if (c.putBackFails) {
            EXPECT_EQ(err->Note, TFileWriteNote::NotPutBack);
            EXPECT_FALSE(FileWriteNoteText(err->Note).empty());
        } else {
            EXPECT_EQ(err->Note, TFileWriteNote::None);
            EXPECT_TRUE(Read(file) == old)
                << "the file holds " << Read(file).size() << " bytes, not the old ones";
        }
        // In every case the inode and both names survive: the file was written in place and never
        // replaced.
        EXPECT_EQ(StatOf(file).st_ino, ino);
        EXPECT_EQ(Names(), (std::vector<std::string>{"f.log", "second.log"}));
    }
}

// Each case makes the old content impossible to hold for putting back. The write must then fail
// with OldContentNotKept, and the sparse file must keep its size and its first three bytes.
TEST_F(FileWrite, AFileWhoseOldContentCannotBeKeptIsNotWrittenInPlace) {
    const auto file = Dir / "f.log";
    struct Case {
        const char *what;
        mode_t mode;
        off_t size; // a sparse file of that size
        int err;
        bool noMemory = false; // no memory to hold it
    };
    // off_t{300} << 20 is 314572800 bytes, made sparse by truncate so it takes little disk.
    const Case cases[] = {
        // Its owner may write it but not read it back.
        {"a write-only file", 0200, 5000, EACCES},
        {"a file too large to hold", 0600, off_t{300} << 20, EFBIG},
        {"a file that finds no memory to hold it", 0600, 5000, ENOMEM, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyDir();
        Write(file, "old");
        ASSERT_EQ(::truncate(file.c_str(), c.size), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        // A second name: the file must be written in place.
        fs::create_hard_link(file, Dir / "second.log");
        // Root can read even a 0200 file, so in that case the file is handed to kNobody and
        // written as that owner.
        const uid_t user = ::geteuid() == 0 && c.mode == 0200 ? kNobody : ::geteuid();
        // The group is the caller's own when the owner is the caller, and kNobody's id otherwise.
        ASSERT_EQ(::chown(file.c_str(), user, user == ::geteuid() ? ::getegid() : user), 0);
        auto tryWrite = [&] {
            std::optional<TNoMemory> noMemory;
            if (c.noMemory)
                noMemory.emplace(static_cast<size_t>(c.size));
            const auto err = WriteOnFullDisk(file);
            // The TNoMemory object, when made, is dropped right after the write, so the checks
            // that follow run without it.
            noMemory.reset();
            EXPECT_TRUE(err);
            if (!err)
                return false;
            EXPECT_EQ(err->Step, TFileWriteStep::Create);
            EXPECT_EQ(err->Errno, c.err);
            EXPECT_EQ(err->Note, TFileWriteNote::OldContentNotKept);
            return true;
        };
        // Root may read any file: the write-only one is tried as its owner.
        if (user != ::geteuid())
            EXPECT_TRUE(AsUser(user, tryWrite));
        else
            tryWrite();
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(StatOf(file).st_size, c.size);
        std::ifstream in(file, std::ios::binary);
        std::string start(3, '\0');
        in.read(start.data(), 3);
        EXPECT_EQ(start, "old");
        EXPECT_EQ(Names(), (std::vector<std::string>{"f.log", "second.log"}));
    }
}

TEST_F(FileWrite, AReplacementKeepsTheAttributesAndAclOrTheFileIsWrittenInPlace) {
    // A folder from the fixture that takes extended attributes. The loop runs once with the
    // attribute copy working and once with every fsetxattr refused.
    const fs::path folder = XattrFolder();
    const auto file = folder / "f.bin";
    // Embedded NUL and 0xFF bytes make sure the value is copied by length, not as a C string.
    const std::string binary("\0\x01\xFF", 3);
    for (const bool copyRefused : {false, true}) {
        SCOPED_TRACE(copyRefused ? "the attributes cannot be copied" : "the attributes are copied");
        fs::remove(file);
        Write(file, "old");
        ASSERT_TRUE(SetXattr(file, "user.note", "keep me"));
        ASSERT_TRUE(SetXattr(file, "user.binary", binary));
        ASSERT_TRUE(SetXattr(file, "system.posix_acl_access", FileAcl()));
        const auto acl = Xattr(file, "system.posix_acl_access");
        const mode_t mode = ModeOf(file);
        const ino_t ino = StatOf(file).st_ino;
        if (copyRefused)
            SysCallWatch().Fsetxattr = [](const char *) { return EPERM; };
        EXPECT_FALSE(WriteWholeFile(file.string(), "new", TFileWriteMode::Replace));
        SysCallWatch().Fsetxattr = nullptr;
        EXPECT_EQ(Read(file), "new");
        EXPECT_EQ(Xattr(file, "user.note"), "keep me");
        EXPECT_EQ(Xattr(file, "user.binary"), binary);
        EXPECT_EQ(Xattr(file, "system.posix_acl_access"), acl);
        EXPECT_EQ(ModeOf(file), mode);
        if (copyRefused) {
            // A refused copy must not lose the attributes: the same inode proves the file was
            // written in place instead of replaced.
            EXPECT_EQ(StatOf(file).st_ino, ino);
        }
        // f.bin is the only entry left, so no temporary file remains in either pass.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
    }

    // A new file under a default ACL gets what a plain open gives it: the
    // umask plays no part, and the private temporary file leaves no trace.
    const auto acls = folder / "acls";
    fs::create_directory(acls);
    ASSERT_TRUE(SetXattr(
        acls, "system.posix_acl_default",
        Acl({{0x01, 7, kNoId}, {0x02, 5, kNobody}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}})));
    // 077 would leave 0600 if it applied, so the expected 0664 shows the default ACL decided the
    // mode.
    TUmask mask(077);
    const auto plain = acls / "plain.log";
    // A file created by a plain open with 0666 serves as the reference for both mode and ACL.
    const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto fresh = acls / "fresh.log";
    EXPECT_FALSE(WriteWholeFile(fresh.string(), "x", TFileWriteMode::Replace));
    EXPECT_EQ(ModeOf(fresh), ModeOf(plain));
    EXPECT_EQ(ModeOf(fresh), 0664u);
    EXPECT_EQ(Xattr(fresh, "system.posix_acl_access"), Xattr(plain, "system.posix_acl_access"));
}

// A link in a folder that others may write is followed only when root or the caller owns the link.
// A link owned by the folder's owner is refused too, unless that owner is root or the caller.
TEST_F(FileWrite, ALinkWhereOthersMayWriteIsFollowedOnlyWhenItIsTheUsersOrRoots) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can place a link owned by another user";
    struct Case {
        const char *what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool throughFolder; // the link names a folder in the middle of the name
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, 0, kNobody, false, false},
        {"another user's link to a folder there", 01777, 0, kNobody, true, false},
        {"the user's own link there", 01777, 0, 0, false, true},
        {"a link owned by the folder's owner", 01777, kNobody, kNobody, false, false},
        {"another user's link in a folder that is not sticky", 0777, 0, kNobody, false, false},
        {"another user's link to a folder in a folder that is not sticky", 0777, 0, kNobody, true, false},
        {"root's own link in another user's folder", 0777, kNobody, 0, false, true},
        {"root's own link to a folder there", 0777, kNobody, 0, true, true},
    };
    const auto inner = Dir / "inner";
    const auto target = inner / "secret.log";
    const auto shared = Dir / "shared";
    for (const auto &c : cases)
        for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
            SCOPED_TRACE(std::string(c.what) +
                         (mode == TFileWriteMode::Append ? ", appended" : ", replaced"));
            fs::remove_all(inner);
            fs::remove_all(shared);
            fs::create_directories(inner);
            Write(target, "root's own");
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            fs::create_directory(shared);
            ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
            const auto link = shared / "link";
            const fs::path pointsAt = c.throughFolder ? inner : target;
            // The link is created as c.linkOwner, so its st_uid is that user, as the next line
            // asserts.
            ASSERT_TRUE(AsUser(c.linkOwner, [&] { return ::symlink(pointsAt.c_str(), link.c_str()) == 0; }));
            ASSERT_EQ(StatOf(link).st_uid, c.linkOwner);
            // When throughFolder is set, the link stands for a folder in the middle of the path,
            // not for the file itself.
            const fs::path name = c.throughFolder ? link / "secret.log" : link;

            const auto err = WriteWholeFile(name.string(), "written", mode);
            EXPECT_TRUE(fs::is_symlink(link));
            // The target keeps 0600 in every case, whether the link was followed or not.
            EXPECT_EQ(ModeOf(target), 0600u);
            if (c.followed) {
                EXPECT_FALSE(err);
                // Append adds the new bytes straight after "root's own", with no separator.
                EXPECT_EQ(Read(target), mode == TFileWriteMode::Append ? "root's ownwritten" : "written");
            } else {
                ASSERT_TRUE(err);
                EXPECT_EQ(err->Step, TFileWriteStep::Create);
                EXPECT_EQ(err->Errno, EACCES);
                EXPECT_EQ(err->Note, TFileWriteNote::SharedFolder);
                EXPECT_EQ(Read(target), "root's own");
                // Neither folder gained an entry, so a refused write created nothing beside the
                // link or the target.
                EXPECT_EQ(std::distance(fs::directory_iterator(shared), {}), 1);
                EXPECT_EQ(std::distance(fs::directory_iterator(inner), {}), 1);
            }
        }
}

// The PutInPlace hook sees each call that puts the new file at the name. It can remove the file
// first, or swap in another one, just before the replacement lands.
TEST_F(FileWrite, AReplacementTakesOnlyThePlaceOfTheFileItWasMadeFor) {
    const auto file = Dir / "f.log";
    struct Case {
        const char *what;
        bool gone;       // the file goes just before its replacement takes its place
        bool another;    // ... and another takes its name
        int exchangeErr; // a file system that cannot exchange two names
        mode_t mode;     // the file's at the end
    };
    const Case cases[] = {
        // A new file now: the mode a plain open gives it, not the old one's.
        {"the file is gone", true, false, 0, 0644},
        // Written as the file that is there now, not as the one that went.
        {"another file took its name", true, true, 0, 0640},
        {"a file system without the exchange", false, false, EINVAL, 0600},
    };
    for (const auto &c : cases)
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", without unnamed files"));
            EmptyDir();
            Write(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
            std::optional<TNoUnnamedFiles> named;
            if (!unnamed)
                named.emplace();
            std::vector<std::string> puts;
            // Only calls aimed at the file's own name are watched. The removal happens on the
            // first such call alone, so a retry finds the name as the first attempt left it.
            SysCallWatch().PutInPlace = [&](const std::string &op, const std::string &to) {
                if (to != file.string())
                    return 0;
                if (puts.empty() && c.gone) {
                    fs::remove(file);
                    if (c.another) {
                        Write(file, "another's");
                        EXPECT_EQ(::chmod(file.c_str(), 0640), 0);
                    }
                }
                puts.push_back(op);
                // Only renameat2 receives the injected error. The expected sequence in that case
                // is renameat2 and then renameat.
                return op == "renameat2" ? c.exchangeErr : 0;
            };
            // Under umask 022 a plain open gives 0666 & ~022 = 0644, the mode the "gone" case
            // expects.
            const TUmask mask(022);
            EXPECT_FALSE(WriteWholeFile(file.string(), "new", TFileWriteMode::Replace));
            SysCallWatch().PutInPlace = nullptr;
            EXPECT_EQ(Read(file), "new");
            EXPECT_EQ(ModeOf(file), c.mode);
            EXPECT_EQ(Names(), std::vector<std::string>{"f.log"});
            if (c.exchangeErr) {
                EXPECT_EQ(puts, (std::vector<std::string>{"renameat2", "renameat"}));
            }
        }
}

// Another writer's file appears at the name just before the new file takes it. Append must keep
// its line and put ours after it, and Replace must end with ours alone.
TEST_F(FileWrite, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
    const auto file = Dir / "new.log";
    struct Case {
        const char *what;
        TFileWriteMode mode;
        bool appears;
        int renameErr, linkErr; // a file system without the call; either: without unnamed files too
    };
    const Case cases[] = {
        {"appended", TFileWriteMode::Append, true, 0, 0},
        {"replaced", TFileWriteMode::Replace, true, 0, 0},
        {"appended, renamed into place", TFileWriteMode::Append, true, ENOTSUP, 0},
        {"appended, linked into place", TFileWriteMode::Append, true, EINVAL, 0},
        {"appended, created directly", TFileWriteMode::Append, true, EINVAL, EPERM},
        {"replaced, linked into place", TFileWriteMode::Replace, true, EINVAL, 0},
        {"nothing appears, linked into place", TFileWriteMode::Replace, false, EINVAL, 0},
        {"nothing appears, created directly", TFileWriteMode::Replace, false, EINVAL, EPERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        std::optional<TNoUnnamedFiles> named;
        // ENOTSUP is never returned by the hook: it only marks a case that turns off unnamed files
        // and lets renameat2 run.
        if (c.renameErr || c.linkErr)
            named.emplace();
        bool appeared = false;
        SysCallWatch().PutInPlace = [&](const std::string &op, const std::string &to) {
            if (to != file.string())
                return 0;
            // The newcomer is written only once, on the first call aimed at the name.
            if (c.appears && !appeared) {
                appeared = true;
                Write(file, "theirs\n");
            }
            if (op == "renameat2")
                return c.renameErr == ENOTSUP ? 0 : c.renameErr;
            return op == "linkat" ? c.linkErr : 0;
        };
        const TUmask mask(022);
        EXPECT_FALSE(WriteWholeFile(file.string(), "ours\n", c.mode));
        SysCallWatch().PutInPlace = nullptr;
        EXPECT_EQ(appeared, c.appears);
        EXPECT_EQ(Read(file), c.mode == TFileWriteMode::Append ? "theirs\nours\n" : "ours\n");
        EXPECT_EQ(ModeOf(file), 0644u);
        // A single link and a single name show that no temporary name survived in any case.
        EXPECT_EQ(StatOf(file).st_nlink, 1u);
        EXPECT_EQ(Names(), std::vector<std::string>{"new.log"});
    }
}

// Whichever way the new file is made, the sync of its content fails. The folder must end up empty
// in both modes.
TEST_F(FileWrite, ANewFileThatCannotBeWrittenLeavesNothingBehind) {
    const auto file = Dir / "new.log";
    struct Case {
        const char *what;
        bool unnamed;
        int renameErr, linkErr;
    };
    const Case cases[] = {
        {"unnamed until complete", true, 0, 0},
        {"under a temporary name, renamed", false, 0, 0},
        {"under a temporary name, linked", false, EINVAL, 0},
        // Neither a rename that refuses to replace nor a link: the file is
        // written under its own name, which must go again.
        {"under its own name", false, EINVAL, EPERM},
    };
    for (const auto &c : cases)
        for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
            SCOPED_TRACE(std::string(c.what) +
                         (mode == TFileWriteMode::Append ? ", appended" : ", replaced"));
            std::optional<TNoUnnamedFiles> named;
            if (!c.unnamed)
                named.emplace();
            SysCallWatch().PutInPlace = [&](const std::string &op, const std::string &to) {
                if (to != file.string())
                    return 0;
                return op == "renameat2" ? c.renameErr : op == "linkat" ? c.linkErr : 0;
            };
            // The content does not reach the disk: that of the file made
            // under its own name, or else that of the file made beside it.
            const bool direct = c.linkErr != 0;
            const ino_t folder = StatOf(Dir).st_ino;
            SysCallWatch().Fsync = [&](int fd) {
                struct stat st {
                }, named{};
                // Syncs of Dir itself pass, so the failure always falls on the content.
                if (::fstat(fd, &st) != 0 || st.st_ino == folder)
                    return 0;
                const bool isFile = ::stat(file.c_str(), &named) == 0 && named.st_ino == st.st_ino;
                // Take the unnamed case: linkat works, so direct is false. The unnamed file is not
                // at the name, so isFile is false, equal to direct, and its sync fails with EIO.
                return isFile == direct ? EIO : 0;
            };
            const auto err = WriteWholeFile(file.string(), std::string(3000, 'n'), mode);
            SysCallWatch().PutInPlace = nullptr;
            SysCallWatch().Fsync = nullptr;
            ASSERT_TRUE(err);
            EXPECT_EQ(err->Step, TFileWriteStep::Write);
            EXPECT_EQ(err->Errno, EIO);
            EXPECT_EQ(Names(), std::vector<std::string>{});
        }
}

TEST_F(FileWrite, ANewFileWrittenUnderItsOwnNameThatFailsRemovesOnlyItself) {
    // Where the file system can neither rename without replacing nor link,
    // a new file is made under its own name. Its flush fails after the log
    // was rotated: moved aside, and a new one made with another's line.
    const auto file = Dir / "new.log", aside = Dir / "new.log.1";
    TNoUnnamedFiles named;
    // renameat2 fails with EINVAL and linkat with EPERM, so the file has to be created under its
    // own name.
    SysCallWatch().PutInPlace = [&](const std::string &op, const std::string &to) {
        if (to != file.string())
            return 0;
        return op == "renameat2" ? EINVAL : op == "linkat" ? EPERM : 0;
    };
    bool rotated = false;
    // When the file at the name is synced, it is moved aside and a new file holding another
    // writer's line takes the name. Then the sync fails.
    SysCallWatch().Fsync = [&](int fd) {
        struct stat st {
        }, onName{};
        if (rotated || ::fstat(fd, &st) != 0 || ::stat(file.c_str(), &onName) != 0 ||
            st.st_ino != onName.st_ino)
            return 0;
        rotated = true;
        fs::rename(file, aside);
        Write(file, "theirs\n");
        return EIO;
    };
    const auto err = AppendWholeFile(file.string(), "H\n", "mine\n");
    // Reset clears every hook before the results are read.
    SysCallWatch().Reset();
    ASSERT_TRUE(rotated);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Errno, EIO);
    // The other writer's file is left alone even though it now holds the name.
    EXPECT_EQ(Read(file), "theirs\n");
    // Its own bytes are taken back, under the name it has now.
    EXPECT_EQ(Read(aside), "");
}

// In each of 100 rounds the log is removed, so both threads race to create it. No round may lose
// either line, and no temporary name may remain.
TEST_F(FileWrite, TwoWritersAppendingToAMissingLogBothKeepTheirLines) {
    const auto log = Dir / "shared.log";
    // Reset clears any hook left set, so nothing injected disturbs the race.
    SysCallWatch().Reset();
    int lost = 0;
    for (int round = 0; round < 100; ++round) {
        fs::remove(log);
        std::latch start(2);
        std::optional<TFileWriteError> errs[2];
        auto writer = [&](int who) {
            // The latch holds each thread until both are ready, so the two calls start together.
            start.arrive_and_wait();
            errs[who] = WriteWholeFile(log.string(), who ? "B\n" : "A\n", TFileWriteMode::Append);
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        EXPECT_FALSE(errs[0]);
        EXPECT_FALSE(errs[1]);
        const std::string text = Read(log);
        // A round counts as lost unless the log holds exactly both lines, in either order.
        if (text != "A\nB\n" && text != "B\nA\n")
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "rounds that lost a writer's line";
    EXPECT_EQ(Names(), std::vector<std::string>{"shared.log"});
}

} // namespace
