// A folder that another user may write redirects no write: that user's link,
// file, FIFO or device there never takes what the writer writes, whether it
// was there before or appeared meanwhile.
#include "platform/FileWrite.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "tests/platform/FileWriteFixture.h"

namespace {

// Fixture on top of FileWrite that adds a "shared" folder under Dir. Each test sets that folder's
// owner, group and mode with MakeShared before planting objects in it, and Dir's removal at the
// fixture's end takes it away.
struct SharedFolder : FileWrite {
    fs::path Shared = Dir / "shared";
    SharedFolder() { fs::create_directory(Shared); }
    // The folder as `owner` and `group` (the owner's when none) with `mode`;
    // true when the test may go on.
    bool MakeShared(uid_t owner, mode_t mode, std::optional<gid_t> group = std::nullopt) const {
        // With no group given, the owner's uid doubles as the gid, so MakeShared(kNobody, 0777)
        // gives kNobody:kNobody. chmod is only tried once chown has succeeded.
        return ::chown(Shared.c_str(), owner, group.value_or(owner)) == 0 &&
               ::chmod(Shared.c_str(), mode) == 0;
    }
    // The save refused where it would create its file: the folder is shared.
    static void ExpectRefusedAsShared(const std::optional<TFileWriteError> &err) {
        // EXPECT rather than ASSERT, so the caller's checks that everything was left alone still
        // run after a failed expectation; the if guards the dereference of an empty error.
        EXPECT_TRUE(err);
        if (err) {
            EXPECT_EQ(err->Step, TFileWriteStep::Create);
            EXPECT_EQ(err->Errno, EACCES);
            EXPECT_EQ(err->Note, TFileWriteNote::SharedFolder);
        }
    }
    // What MakeAs plants: a regular file, a FIFO or a symbolic link.
    enum class TKind { File, Fifo, Link };
    // `name` made by `uid` (a member of `groups` too) as a regular file
    // holding "theirs", a FIFO, both open to everyone, or a link to `to`.
    static bool MakeAs(uid_t uid, const fs::path &name, TKind kind, const std::vector<gid_t> &groups = {},
                       const fs::path &to = {}) {
        // All three kinds are made inside AsUser, so the new name belongs to `uid`; the lambda's
        // success is what MakeAs hands back.
        return AsUser(
            uid,
            [&] {
                // `to` matters only here, and it need not exist: the link is made whatever it
                // points at.
                if (kind == TKind::Link)
                    return ::symlink(to.c_str(), name.c_str()) == 0;
                // mkfifo's mode is cut by the umask, so chmod sets 0666 exactly; the tests later
                // compare st_mode & 07777 with 0666.
                if (kind == TKind::Fifo)
                    return ::mkfifo(name.c_str(), 0666) == 0 && ::chmod(name.c_str(), 0666) == 0;
                // Write's mode is also cut by the umask, so the chmod below is what makes the file
                // writable by everyone, as the tests expect.
                Write(name, "theirs");
                return ::chmod(name.c_str(), 0666) == 0;
            },
            groups);
    }
    // Shorthand for the tests that only plant files or FIFOs: true gives TKind::Fifo, false gives
    // TKind::File, with no link target.
    static bool MakeAs(uid_t uid, const fs::path &name, bool fifo, const std::vector<gid_t> &groups = {}) {
        return MakeAs(uid, name, fifo ? TKind::Fifo : TKind::File, groups);
    }
    // The folders where another user may take a name: root's sticky one
    // that everyone may write, and the other user's own.
    struct TFolder {
        const char *what;
        uid_t owner;
        mode_t mode;
    };
    // Looped over by the tests of names taken during the write. Each entry is passed as
    // MakeShared(owner, mode), so the first gives root's 01777 folder and the second kNobody's
    // 0777 one.
    static constexpr TFolder kTakenFolders[] = {{"a sticky world-writable folder", 0, 01777},
                                                {"another user's folder", kNobody, 0777}};
    // Suffix for SCOPED_TRACE; every mode but Append reads as replaced.
    static const char *ModeName(TFileWriteMode mode) {
        return mode == TFileWriteMode::Append ? ", appended" : ", replaced";
    }
};

// Every name below `folder`, links not followed, with its owner, mode, inode,
// names and what it holds or points at.
std::map<std::string, std::string> Snapshot(const fs::path &folder) {
    // Comparing two of these maps, one from before a save and one from after, shows any new,
    // vanished or changed name anywhere under the folder.
    std::map<std::string, std::string> all;
    // follow_directory_symlink is not asked for, so the iterator does not enter folders reached
    // through links; a link to Dir is recorded as a link only.
    for (const auto &e : fs::recursive_directory_iterator(folder)) {
        const struct stat st = FileWrite::StatOf(e.path());
        // The inode and link count catch a file swapped for another or given a second name, even
        // when its owner, mode and content still match.
        std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_ino) + " " + std::to_string(st.st_nlink);
        if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            what += " " + FileWrite::Read(e.path());
        // Keyed by the full path, so a name moved aside shows as one name removed and one added.
        all[e.path().string()] = what;
    }
    return all;
}

// The ways another user turns a save of root's when a folder on the way is
// one that user may write: root's own save is refused for that reason, and
// every file, the FIFO and the pty are left as they were.
TEST_F(SharedFolder, AFolderAnotherUserMayWriteTurnsNoSaveElsewhere) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can be the user whose save another user turns";
    const auto data = Dir / "root.data"; // what the attacks aim at
    const auto log = Shared / "root.log";
    // Nobody's pty, whose far side the test reads.
    TFdReader master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master.Get(), 0);
    ASSERT_EQ(::grantpt(master.Get()), 0);
    ASSERT_EQ(::unlockpt(master.Get()), 0);
    // Non-blocking, so ReadNow returns an empty string at once when nothing reached the pty,
    // rather than waiting.
    ASSERT_EQ(::fcntl(master.Get(), F_SETFL, O_NONBLOCK), 0);
    const std::string pty = ::ptsname(master.Get());
    // ptsname gives the slave's path, which the link case points at; handing the slave to nobody
    // makes that link a link to nobody's device.
    ASSERT_EQ(::chown(pty.c_str(), kNobody, kNobody), 0);

    // The three ways Shared is made writable for nobody, each set up in the switch below.
    enum class TFolder { Nobodys, GroupSticky, AclLetsNobody };
    struct Case {
        const char *what;
        TFolder folder;
        std::function<bool()> byRoot;   // before nobody's step
        std::function<bool()> byNobody; // a member of the folder's group
        fs::path saveTo;
    };
    auto link = [](const fs::path &to, const fs::path &at) { return ::symlink(to.c_str(), at.c_str()) == 0; };
    // Each case runs once as Replace and once as Append. All save to Shared/root.log except two,
    // whose name passes through a folder nobody made inside Shared or through nobody's link to
    // Dir.
    const Case cases[] = {
        {"nobody's link to root's 0600 file", TFolder::Nobodys, nullptr, [&] { return link(data, log); },
         log},
        {"nobody's own file", TFolder::Nobodys, nullptr,
         [&] {
             Write(log, "theirs");
             return ::chmod(log.c_str(), 0666) == 0;
         },
         log},
        {"nobody's FIFO, open for reading", TFolder::Nobodys, nullptr,
         [&] { return ::mkfifo(log.c_str(), 0600) == 0; }, log},
        {"a link to nobody's pty", TFolder::Nobodys, nullptr, [&] { return link(pty, log); }, log},
        {"nobody's device node, one that takes every write", TFolder::Nobodys,
         [&] {
             // Only root may mknod, so root makes the node with /dev/null's device number and then
             // hands it to nobody; this case has no step by nobody.
             return ::mknod(log.c_str(), S_IFCHR | 0666, StatOf("/dev/null").st_rdev) == 0 &&
                    ::lchown(log.c_str(), kNobody, kNobody) == 0;
         },
         nullptr, log},
        {"root's own log moved aside and a link put in its place", TFolder::Nobodys,
         [&] {
             // Root's log is there first. Nobody owns the non-sticky folder, so nobody may rename
             // the log aside and put a link in its place.
             Write(log, "root's old log");
             return true;
         },
         [&] { return ::rename(log.c_str(), (Shared / "aside").c_str()) == 0 && link(data, log); }, log},
        {"nobody's link in a folder of nobody's below", TFolder::Nobodys, nullptr,
         [&] { return ::mkdir((Shared / "below").c_str(), 0755) == 0 && link(data, Shared / "below" / "x"); },
         Shared / "below" / "x"},
        {"nobody's link to root's folder, in the middle of the name", TFolder::Nobodys, nullptr,
         [&] { return link(Dir, Shared / "to"); }, Shared / "to" / data.filename()},
        {"a link by a member of the group, in a sticky folder the group may write", TFolder::GroupSticky,
         nullptr, [&] { return link(data, log); }, log},
        {"a link by nobody, whom an ACL lets write root's folder", TFolder::AclLetsNobody, nullptr,
         [&] { return link(data, log); }, log},
    };
    // user::rwx user:nobody:rwx group::r-x mask::rwx other::r-x
    const std::string nobodyWrites =
        Acl({{0x01, 7, kNoId}, {0x02, 7, kNobody}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
    for (const auto &c : cases)
        for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
            SCOPED_TRACE(std::string(c.what) + ModeName(mode));
            // Shared is made afresh each round so nothing planted by an earlier case stays behind;
            // its ACL is dropped next for the same reason.
            fs::remove_all(Shared);
            fs::create_directory(Shared);
            Write(data, "root's data");
            // Root's target is 0600, so only root could write it; any write through a planted link
            // would change its content.
            ASSERT_EQ(::chmod(data.c_str(), 0600), 0);
            ::removexattr(Shared.c_str(), "system.posix_acl_access");
            switch (c.folder) {
            case TFolder::Nobodys:
                // Nobody owns it, 0777 with no sticky bit.
                ASSERT_TRUE(MakeShared(kNobody, 0777));
                break;
            case TFolder::GroupSticky:
                // Root's folder with group kGroup and mode 01770: sticky, but writable by the
                // group, and nobody is run in kGroup below.
                ASSERT_TRUE(MakeShared(0, 01770, kGroup));
                break;
            case TFolder::AclLetsNobody:
                // Root's 0755 folder, which only the ACL opens to nobody. The assertion fails with
                // the message when the file system keeps no ACL.
                ASSERT_TRUE(MakeShared(0, 0755));
                ASSERT_TRUE(SetXattr(Shared, "system.posix_acl_access", nobodyWrites))
                    << "the test folder's file system keeps no ACL";
                break;
            }
            // Root's step comes before nobody's, because the moved-aside case needs root's log to
            // exist first.
            if (c.byRoot) {
                ASSERT_TRUE(c.byRoot());
            }
            if (c.byNobody) {
                // Nobody runs with kGroup as a further group, which only the GroupSticky case
                // needs.
                ASSERT_TRUE(AsUser(kNobody, c.byNobody, {kGroup}));
            }
            struct stat planted {};
            // lstat is used, so a link to a FIFO does not count; only a FIFO planted at the log's
            // own name gets a reader.
            const bool fifo = ::lstat(log.c_str(), &planted) == 0 && S_ISFIFO(planted.st_mode);
            // With a reader holding the FIFO open, a writer's open for writing would succeed and
            // its bytes would show in ReadNow. The open is non-blocking so it does not wait for a
            // writer.
            TFdReader reader(fifo ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
            // A reader exists exactly when a FIFO was planted.
            ASSERT_EQ(reader.Get() >= 0, fifo);
            // Taken after everything is planted, so only what the save itself does can make the
            // later snapshot differ.
            const auto before = Snapshot(Dir);

            // c.saveTo is used rather than log, for the cases whose name goes through a nested
            // folder or a link.
            const auto err = WriteWholeFile(c.saveTo.string(), "root's log", mode);
            ExpectRefusedAsShared(err);
            // An equal snapshot means root's data, the moved-aside log and every planted object
            // kept their inode, owner, mode and content.
            EXPECT_EQ(Snapshot(Dir), before);
            EXPECT_EQ(Read(data), "root's data");
            EXPECT_EQ(reader.ReadNow(), "");
            // Nothing reached nobody's pty through the link.
            EXPECT_EQ(master.ReadNow(), "");
        }
}

// What only the user or root could have put in a folder is written as before:
// root's own links, in its own folder and in another user's, and a user's own
// file and link in that user's own folder.
TEST_F(SharedFolder, AParentReachedFromAFolderAnotherUserMayWriteRedirectsNothing) {
    // A ".." in the name leads wherever its folder is at that moment: nobody
    // moves their folder into a sticky one, where root's 0600 file has the
    // name, just after the walk entered it.
    const auto sticky = Dir / "sticky";
    fs::create_directory(sticky);
    // Everyone may create names here, but only the owner of a name may remove or rename it, so
    // root's file below stays root's.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const auto data = sticky / "root.log";
    Write(data, "root's");
    ASSERT_EQ(::chmod(data.c_str(), 0600), 0);
    struct Case {
        const char *what;
        uid_t owner; // of the folder left by ".."
        mode_t mode;
        bool refused;
    };
    // A save is refused just when someone besides root may write the folder that ".." is taken
    // from: nobody's own folder, or root's 0777 one. Through root's 0755 folder the save is
    // written.
    const Case cases[] = {{"left from nobody's folder", kNobody, 0755, true},
                          {"left from root's folder that everyone may write", 0, 0777, true},
                          {"left from root's folder", 0, 0755, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Shared is nobody's 0777 folder, so nobody may move a folder out of it into the sticky
        // one.
        ASSERT_TRUE(MakeShared(kNobody, 0777));
        const auto sub = Shared / "sub", moved = sticky / "sub";
        // Clears the folder an earlier case moved into sticky, then any old sub, before sub is
        // made again.
        fs::remove_all(moved);
        fs::remove_all(sub);
        fs::create_directory(sub);
        ASSERT_EQ(::chown(sub.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(sub.c_str(), c.mode), 0);
        bool came = false;
        // The hook is given the descriptor of an fstat the writer makes. /proc/self/fd tells which
        // folder that descriptor is for, so the move happens just after the walk has opened sub.
        SysCallWatch().Fstat = [&](int fd) {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            std::error_code ec;
            // Only the first fstat of sub acts; later ones, and every other descriptor, pass with
            // 0.
            if (came || fs::read_symlink(link, ec) != sub)
                return 0;
            // Only one that nobody may write may be moved by nobody.
            came = true;
            // Moving a folder to another parent needs write permission on the folder itself, so
            // only the refused cases move it. After the move, sub/.. leads into sticky, onto
            // root's 0600 file.
            const bool moves = c.refused;
            EXPECT_TRUE(!moves || AsUser(kNobody, [&] { return ::rename(sub.c_str(), moved.c_str()) == 0; }));
            return 0;
        };
        // The name climbs out of sub with "..", so where it lands depends on sub's parent at the
        // moment of the walk.
        const auto err =
            WriteWholeFile((sub / ".." / "root.log").string(), "root's save", TFileWriteMode::Replace);
        // Cleared before the checks, so later fstat calls in the process are not hooked.
        SysCallWatch().Fstat = nullptr;
        EXPECT_TRUE(came);
        // Root's file in sticky keeps its content in all three cases.
        EXPECT_EQ(Read(data), "root's");
        if (c.refused) {
            ASSERT_TRUE(err);
            EXPECT_EQ(err->Errno, EACCES);
            EXPECT_EQ(err->Note, TFileWriteNote::SharedFolder);
        } else {
            EXPECT_FALSE(err);
            // When sub is not moved, sub/.. is Shared, so the save lands there as a new file.
            EXPECT_EQ(Read(Shared / "root.log"), "root's save");
        }
    }
}

TEST_F(SharedFolder, WhatTheUserOrRootPutThereIsWrittenAsBefore) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can be the user whose save another user turns";
    // own is remade each round with the case's owner and mode; name is the path the save is given.
    const auto own = Dir / "own";
    const auto name = own / "x.log";
    const auto data = Dir / "data";
    struct Case {
        const char *what;
        uid_t writer, folderOwner;
        mode_t folderMode;
        std::optional<uid_t> linkOwner; // `name` is this user's link to `data`
    };
    // Each case is run by `writer`, once for Replace and once for Append. When linkOwner is set,
    // name is a link owned by that user, and the save should go through it into data.
    const Case cases[] = {
        {"root's own link in its own folder", 0, 0, 0755, 0},
        {"root's own link in nobody's folder", 0, kNobody, 0777, 0},
        {"nobody's own file in nobody's own folder", kNobody, kNobody, 0755, std::nullopt},
        {"nobody's own link there", kNobody, kNobody, 0755, kNobody},
        {"root's link, for nobody, in a sticky folder everyone may write", kNobody, 0, 01777, 0},
    };
    for (const auto &c : cases)
        for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
            SCOPED_TRACE(std::string(c.what) + ModeName(mode));
            fs::remove_all(own);
            fs::create_directory(own);
            ASSERT_EQ(::chown(own.c_str(), c.folderOwner, c.folderOwner), 0);
            ASSERT_EQ(::chmod(own.c_str(), c.folderMode), 0);
            // The file whose content and owner are checked: the link's target, or name itself when
            // there is no link.
            const auto file = c.linkOwner ? data : name;
            if (c.linkOwner) {
                ASSERT_EQ(::symlink(data.c_str(), name.c_str()), 0);
                // lchown changes the link and not its target, so the link gets the case's owner
                // rather than root, who made it.
                ASSERT_EQ(::lchown(name.c_str(), *c.linkOwner, *c.linkOwner), 0);
            }
            Write(file, "old ");
            // Owned by the writer and 0600, so besides root only the writer may write it.
            ASSERT_EQ(::chown(file.c_str(), c.writer, c.writer), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
            // Returns a bool so it can also run under AsUser for nobody.
            auto save = [&] {
                const auto err = WriteWholeFile(name.string(), "new", mode);
                EXPECT_FALSE(err) << (err ? std::strerror(err->Errno) : "");
                return !err;
            };
            // Root runs the save in the test's own process; any other writer runs it through
            // AsUser.
            EXPECT_TRUE(c.writer == 0 ? save() : AsUser(c.writer, save));
            // For example, Append onto "old " gives "old new", while Replace leaves just "new".
            EXPECT_EQ(Read(file), mode == TFileWriteMode::Replace ? "new" : "old new");
            // The owner stays the writer, so the save did not leave a root-owned file in the
            // writer's place.
            EXPECT_EQ(StatOf(file).st_uid, c.writer);
            // A link stays a link: the save wrote through it rather than putting a regular file at
            // its name.
            EXPECT_EQ(fs::is_symlink(name), c.linkOwner.has_value());
        }
}

TEST_F(SharedFolder, AnotherUsersFileOrFifoWhereOthersMayWriteIsRefusedAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can place a file owned by another user";
    struct Case {
        const char *what;
        mode_t folderMode;
        uid_t folderOwner, fileOwner;
        bool fifo;
        bool written;
        // The folder's group is one the file's owner alone is given.
        bool groupShared = false;
    };
    // For example, nobody's file in root's 0755 folder, made while that folder was still 0777, is
    // written, because only the folder's mode at the time of the save counts. The same file in
    // root's 0777 or 0757 folder is refused.
    const Case cases[] = {
        {"another user's file in a sticky world-writable folder", 01777, 0, kNobody, false, false},
        {"another user's FIFO there", 01777, 0, kNobody, true, false},
        {"the user's own file there", 01777, 0, 0, false, true},
        {"a file of the folder's owner", 01777, kNobody, kNobody, false, false},
        {"a FIFO of the folder's owner", 01777, kNobody, kNobody, true, false},
        {"another user's file in their folder that only they may write", 0755, kNobody, kNobody, false,
         false},
        {"the user's own FIFO there", 0755, kNobody, 0, true, true},
        {"another user's file in a folder that is not sticky", 0777, 0, kNobody, false, false},
        {"another user's file in a folder all but its group may write", 0757, 0, kNobody, false, false},
        {"another user's FIFO in a folder that is not sticky", 0777, 0, kNobody, true, false},
        {"another user's file in a folder only the user may write", 0755, 0, kNobody, false, true},
        {"another user's FIFO there", 0755, 0, kNobody, true, true},
        {"another user's file in a sticky folder its group may write", 01770, 0, kNobody, false, false, true},
        {"another user's FIFO there", 01770, 0, kNobody, true, false, true},
        {"another user's file in a folder its group may write, not sticky", 0770, 0, kNobody, false, false,
         true},
    };
    const auto log = Shared / "root.log";
    for (const auto &c : cases)
        for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
            SCOPED_TRACE(std::string(c.what) + ModeName(mode));
            fs::remove(log);
            // In the group cases, nobody is given kGroup as a further group, matching the folder's
            // group.
            std::vector<gid_t> groups;
            if (c.groupShared)
                groups.push_back(kGroup);
            // Made while anyone may, as when the folder was open before.
            const auto group = c.groupShared ? std::optional<gid_t>(kGroup) : std::nullopt;
            // Opened to 0777 first so that fileOwner may create its object, then narrowed to the
            // case's mode.
            ASSERT_TRUE(MakeShared(c.folderOwner, 0777, group));
            ASSERT_TRUE(MakeAs(c.fileOwner, log, c.fifo, groups));
            ASSERT_TRUE(MakeShared(c.folderOwner, c.folderMode, group));
            // Kept to show that a refused save changed neither the owner, the mode nor the inode.
            const struct stat before = StatOf(log);
            // A reader the FIFO's owner keeps open: a write would reach it.
            TFdReader reader(c.fifo ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);

            const auto err = WriteWholeFile(log.string(), "root's log", mode);
            const struct stat after = StatOf(log);
            // Owner and mode stay the same whether or not the save goes through.
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            // Exactly one name is left in Shared: no temporary or second name remains.
            EXPECT_EQ(std::distance(fs::directory_iterator(Shared), {}), 1);
            // A FIFO's bytes are read from the reader, not through the name, so nothing blocks.
            const std::string got = c.fifo ? reader.ReadNow() : Read(log);
            if (c.written) {
                EXPECT_FALSE(err);
                // For example, Append to nobody's "theirs" gives "theirsroot's log". A FIFO only
                // ever shows what was written into it, "root's log".
                EXPECT_EQ(got, c.fifo || mode == TFileWriteMode::Replace ? "root's log" : "theirsroot's log");
            } else {
                ExpectRefusedAsShared(err);
                EXPECT_EQ(got, c.fifo ? "" : "theirs");
                // The same inode: the refused save did not put a new file at the name either.
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
        }
}

TEST_F(SharedFolder, AnotherUsersFileThatAppearsDuringTheWriteIsRefusedAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can place a file owned by another user";
    const auto log = Shared / "root.log";
    // 2 folders × 2 ways of creating × 2 kinds × 2 modes gives 16 rounds.
    for (const auto &folder : kTakenFolders)
        for (const bool unnamed : {true, false})
            for (const bool fifo : {false, true})
                for (const auto mode : {TFileWriteMode::Replace, TFileWriteMode::Append}) {
                    SCOPED_TRACE(std::string(folder.what) +
                                 (unnamed ? ", unnamed until complete" : ", under a temporary name") +
                                 (fifo ? ", a FIFO appears" : ", a file appears") + ModeName(mode));
                    // The folder is reset each round with the owner and mode from kTakenFolders.
                    ASSERT_TRUE(MakeShared(folder.owner, folder.mode));
                    fs::remove(log);
                    // Emplaced only for the rounds traced as "under a temporary name", and it
                    // lasts just that round.
                    std::optional<TNoUnnamedFiles> named;
                    if (!unnamed)
                        named.emplace();
                    // As another user watching the folder would: the name is
                    // taken just before the new file gets it.
                    bool appeared = false;
                    // At the first call that puts something at the log's name, nobody takes the
                    // name first; returning 0 lets the call go on.
                    SysCallWatch().PutInPlace = [&](const std::string &, const std::string &to) {
                        if (to == log.string() && !appeared)
                            appeared = MakeAs(kNobody, log, fifo);
                        return 0;
                    };
                    // A large payload, so any part of it written into nobody's file would show in
                    // the byte count reported below.
                    const auto err = WriteWholeFile(log.string(), std::string(100000, 'r'), mode);
                    SysCallWatch().PutInPlace = nullptr;
                    // The hook must have fired, or the round tested nothing.
                    ASSERT_TRUE(appeared);
                    ExpectRefusedAsShared(err);
                    const struct stat st = StatOf(log);
                    EXPECT_EQ(st.st_uid, kNobody);
                    // Still 0666 and still nobody's: the object was neither replaced nor changed.
                    EXPECT_EQ(st.st_mode & 07777, 0666u);
                    // Only a planted file is read; a FIFO's content is not checked here.
                    EXPECT_TRUE(fifo || Read(log) == "theirs")
                        << "the file holds " << Read(log).size() << " bytes";
                    // No temporary name of the writer's is left in Shared.
                    EXPECT_EQ(std::distance(fs::directory_iterator(Shared), {}), 1);
                }
}

TEST_F(SharedFolder, AnotherUsersFileSwappedInBeforeTheOpenIsRefusedAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can place a file owned by another user";
    // Root's sticky folder that everyone may write.
    ASSERT_TRUE(MakeShared(0, 01777));
    const auto log = Shared / "root.log";
    const auto theirs = Shared / "theirs";
    Write(log, "root's\n");
    // Nobody's file under a second name, ready to be renamed onto the log. The hook below runs in
    // the root test process, so the sticky bit does not stop that rename.
    ASSERT_TRUE(MakeAs(kNobody, theirs, false));
    // Found as root's own log; by the time it is opened for the append, the
    // name holds another user's file.
    bool swapped = false;
    // The first open with O_APPEND and without O_PATH is the one that opens the log for appending;
    // the name is swapped just before it.
    SysCallWatch().Open = [&](int flags) {
        if ((flags & O_APPEND) && !(flags & O_PATH) && !swapped)
            swapped = ::rename(theirs.c_str(), log.c_str()) == 0;
        return 0;
    };
    // An empty header, so only the line would be added.
    const auto err = AppendWholeFile(log.string(), "", "root's line\n");
    SysCallWatch().Open = nullptr;
    ASSERT_TRUE(swapped);
    // Refused at the create step with EACCES.
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Step, TFileWriteStep::Create);
    EXPECT_EQ(err->Errno, EACCES);
    // The name now holds nobody's file, still without root's line.
    EXPECT_EQ(StatOf(log).st_uid, kNobody);
    EXPECT_EQ(Read(log), "theirs");
}

TEST_F(SharedFolder, AFileWithASecondNameThereIsRefusedAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can link a file it may not write";
    // Root's file elsewhere, linked to the log's name as another user may
    // link any file it may write (a 0666 one), or any file at all where
    // protected_hardlinks is off; root makes the link here.
    const auto data = Dir / "root.data";
    const auto log = Shared / "root.log";
    struct Case {
        const char *what;
        mode_t folderMode;
        bool groupShared; // the folder's group is one only nobody is given
        mode_t dataMode;
        uid_t writer;
        bool written;
    };
    // Only the case in root's 0755 folder is written. Every other folder refuses the second name,
    // also when nobody writes root's 0666 file.
    const Case cases[] = {
        {"root writes, in a sticky world-writable folder", 01777, false, 0600, 0, false},
        {"another user writes root's 0666 file there", 01777, false, 0666, kNobody, false},
        {"root writes, in a sticky folder its group may write", 01770, true, 0600, 0, false},
        {"root writes, in a folder that is not sticky", 0777, false, 0600, 0, false},
        {"root writes, in a folder only it may write", 0755, false, 0600, 0, true},
    };
    enum class TWay { Replace, Append, HeaderAppend };
    for (const auto &c : cases)
        for (const auto way : {TWay::Replace, TWay::Append, TWay::HeaderAppend}) {
            SCOPED_TRACE(std::string(c.what) + (way == TWay::Replace  ? ", replaced"
                                                : way == TWay::Append ? ", appended"
                                                                      : ", appended with a header"));
            fs::remove(log);
            Write(data, "root's data");
            ASSERT_EQ(::chmod(data.c_str(), c.dataMode), 0);
            ASSERT_TRUE(
                MakeShared(0, c.folderMode, c.groupShared ? std::optional<gid_t>(kGroup) : std::nullopt));
            // The log becomes a second name of root's data, giving a link count of 2.
            ASSERT_EQ(::link(data.c_str(), log.c_str()), 0);
            const ino_t ino = StatOf(data).st_ino;

            // Always returns true, so AsUser's result does not stand for the save; the save's
            // outcome is checked by the EXPECTs inside.
            auto write = [&] {
                const auto err =
                    way == TWay::Replace  ? WriteWholeFile(log.string(), "log", TFileWriteMode::Replace)
                    : way == TWay::Append ? WriteWholeFile(log.string(), "log", TFileWriteMode::Append)
                                          : AppendWholeFile(log.string(), "header", "log");
                if (c.written) {
                    EXPECT_FALSE(err);
                } else {
                    ExpectRefusedAsShared(err);
                }
                return true;
            };
            if (c.writer == 0)
                write();
            else
                EXPECT_TRUE(AsUser(c.writer, write));
            // For example, a refused save leaves "root's data", Replace writes "log", and both
            // appends give "root's datalog", with no header added to this non-empty file.
            const std::string expected = !c.written             ? "root's data"
                                         : way == TWay::Replace ? "log"
                                                                : "root's datalog";
            EXPECT_EQ(Read(data), expected);
            EXPECT_EQ(Read(log), expected);
            // The same inode under the log: even Replace wrote into the file itself, so both names
            // still share it.
            EXPECT_EQ(StatOf(log).st_ino, ino);
            EXPECT_EQ(StatOf(data).st_nlink, 2u);
            // The mode of root's data is untouched.
            EXPECT_EQ(ModeOf(data), c.dataMode);
            EXPECT_EQ(std::distance(fs::directory_iterator(Shared), {}), 1);
        }
}

TEST_F(SharedFolder, AnotherUsersObjectThatTakesTheNameOfTheReplacedFileIsLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can place a file owned by another user";
    const auto log = Shared / "root.log";
    const auto target = Dir / "root.data";
    // 2 folders × 2 ways of creating × 3 kinds gives 12 rounds, each a Replace.
    for (const auto &folder : kTakenFolders)
        for (const bool unnamed : {true, false})
            for (const auto kind : {TKind::File, TKind::Fifo, TKind::Link}) {
                SCOPED_TRACE(std::string(folder.what) +
                             (unnamed ? ", unnamed until complete" : ", under a temporary name") +
                             (kind == TKind::File   ? ", a file"
                              : kind == TKind::Fifo ? ", a FIFO"
                                                    : ", a link to root's file") +
                             " takes the name");
                ASSERT_TRUE(MakeShared(folder.owner, folder.mode));
                fs::remove(log);
                // The log exists beforehand, so the save has a file to replace.
                Write(log, "root's old log");
                Write(target, "root's data");
                std::optional<TNoUnnamedFiles> named;
                if (!unnamed)
                    named.emplace();
                // Root's own file goes (a clean-up, a rotation) just before its
                // replacement takes its place, and another user takes the name.
                bool taken = false;
                // Only a rename onto the log's name acts: root's old log goes, and nobody's object
                // takes its place before the call goes on.
                SysCallWatch().PutInPlace = [&](const std::string &op, const std::string &to) {
                    if (to == log.string() && (op == "renameat" || op == "renameat2") && !taken) {
                        fs::remove(log);
                        // target is used only by the Link kind.
                        taken = MakeAs(kNobody, log, kind, {}, target);
                    }
                    return 0;
                };
                const auto err =
                    WriteWholeFile(log.string(), std::string(100000, 'r'), TFileWriteMode::Replace);
                SysCallWatch().PutInPlace = nullptr;
                ASSERT_TRUE(taken);
                ExpectRefusedAsShared(err);
                const struct stat st = StatOf(log);
                EXPECT_EQ(st.st_uid, kNobody);
                if (kind == TKind::Link) {
                    EXPECT_TRUE(S_ISLNK(st.st_mode));
                    EXPECT_EQ(fs::read_symlink(log), target);
                } else {
                    EXPECT_EQ(kind == TKind::Fifo, S_ISFIFO(st.st_mode));
                    EXPECT_EQ(st.st_mode & 07777, 0666u);
                }
                if (kind == TKind::File) {
                    EXPECT_TRUE(Read(log) == "theirs") << "the file holds " << Read(log).size() << " bytes";
                }
                // Root's data keeps its content for every kind, so nobody's link was not followed.
                EXPECT_EQ(Read(target), "root's data");
                // One name only: the writer's replacement is not left under another name.
                EXPECT_EQ(std::distance(fs::directory_iterator(Shared), {}), 1);
            }

    // The name cannot be given back: the other user's file is kept where
    // it came out, and the error says so.
    ASSERT_TRUE(MakeShared(0, 01777));
    // Second part: root's sticky folder again, with root's log to replace.
    fs::remove(log);
    Write(log, "root's old log");
    int puts = 0;
    // Only renameat2 calls onto the log count. On the first, nobody's file takes the name and the
    // call goes on with 0. The second gets EIO, so the name cannot be given back. Any later call
    // gets 0.
    SysCallWatch().PutInPlace = [&](const std::string &op, const std::string &to) {
        if (to != log.string() || op != "renameat2")
            return 0;
        if (++puts == 1) {
            fs::remove(log);
            EXPECT_TRUE(MakeAs(kNobody, log, TKind::File));
        }
        return puts == 2 ? EIO : 0;
    };
    const auto err = WriteWholeFile(log.string(), "root's log", TFileWriteMode::Replace);
    SysCallWatch().PutInPlace = nullptr;
    ASSERT_TRUE(err);
    // Refused at the create step, with the note that the name was not put back.
    EXPECT_EQ(err->Step, TFileWriteStep::Create);
    EXPECT_EQ(err->Note, TFileWriteNote::NotPutBack);
    // The log's name ends up holding root's new content.
    EXPECT_EQ(Read(log), "root's log");
    // Every other name in Shared is collected: nobody's file, moved out of the log's name.
    std::vector<fs::path> theirs;
    for (const auto &e : fs::directory_iterator(Shared))
        if (e.path() != log)
            theirs.push_back(e.path());
    // Exactly one is expected: nobody's file, kept with its owner and content.
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(StatOf(theirs[0]).st_uid, kNobody);
    EXPECT_EQ(Read(theirs[0]), "theirs");
}

} // namespace
