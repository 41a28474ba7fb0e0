// Appends under the file's lock: of two writers only one writes the header,
// and a write that fails takes back only what it added, never another's
// lines.
#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <latch>
#include <thread>

#include "platform/FileWriteWays.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/FileWriteFixture.h"

namespace {

// Fixture for the append tests: every case works on the one log in the fixture's directory, and
// the system-call hooks in SysCallWatch choose the moment another writer comes in.
struct FileAppend : FileWrite {
    fs::path Log = Dir / "shared.log";
    // Another writer's append in a thread of its own, which tells when it
    // waits for the lock.
    struct TOther : TFileWait {
        std::thread Thread;
        std::atomic<bool> Done{false}, Waiting{false};
        std::optional<TFileWriteError> Err;
        // The thread gets its own copies of the path, header and bytes, and passes this object as
        // its wait. So its Pause calls set Waiting, and Err and Done are written from that thread.
        void Start(const fs::path &log, std::string header, std::string bytes) {
            Thread = std::thread([this, log, header, bytes] {
                Err = WriteFileWith(log.string(), {bytes, TFileWriteMode::Append, header, *this});
                Done = true;
            });
        }
        // Until the append is done or waits for the lock.
        void UntilDoneOrWaiting() const {
            // Spins until the other append has either finished or reached its first pause, which
            // callers take as it being blocked on the lock. Either way, the caller's own write may
            // go on.
            while (!Done && !Waiting)
                std::this_thread::yield();
        }
        // Joins before the members go, since the thread's lambda holds this object.
        ~TOther() override {
            if (Thread.joinable())
                Thread.join();
        }
        // Only Pause is intercepted. Now and UntilWritable pass straight to the system wait, so
        // real time passes for this writer.
        TFileWaitClock::time_point Now() override { return SystemFileWait().Now(); }
        int UntilWritable(int fd, std::chrono::milliseconds timeout) override {
            return SystemFileWait().UntilWritable(fd, timeout);
        }
        void Pause(std::chrono::milliseconds pause) override {
            Waiting = true;
            SystemFileWait().Pause(pause);
        }
    };
    // A wait whose time passes at once.
    struct TNoTimeWait : TFileWait {
        // A clock that jumps forward by each requested span instead of sleeping. A writer waiting
        // for a lock runs through its whole limit at once, and UntilWritable always reports no
        // room.
        TFileWaitClock::time_point Time{};
        TFileWaitClock::time_point Now() override { return Time; }
        int UntilWritable(int, std::chrono::milliseconds timeout) override {
            Time += timeout;
            return 0;
        }
        void Pause(std::chrono::milliseconds pause) override { Time += pause; }
    };
    // Gives 0 when fstat fails, so the hooks below do not take that descriptor for the log.
    static ino_t InoOf(int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(FileAppend, TwoWritersToANewLogWriteOneHeaderAtItsStart) {
    // The other writer comes between this one's look at the file and its
    // write: when the name is about to be given (a missing log), or at the
    // first byte (an empty one).
    for (const bool missing : {true, false}) {
        // Two rounds: the log is missing, so the other writer comes at the rename into place, or
        // the log exists but is empty, so it comes at this writer's first write.
        SCOPED_TRACE(missing ? "a missing log" : "an empty log");
        fs::remove(Log);
        if (!missing)
            Write(Log, "");
        TOther other;
        bool came = false;
        // came keeps the other writer to one entry, though the hooks fire on every rename and
        // write.
        auto comeIn = [&] {
            if (came)
                return;
            came = true;
            if (missing) {
                // Done before this one's own name is given.
                EXPECT_FALSE(AppendWholeFile(Log.string(), "H\n", "B\n"));
            } else {
                // Runs in a thread because this writer holds the lock here. The other one blocks
                // in Pause and appends only after this writer lets go.
                other.Start(Log, "H\n", "B\n");
                other.UntilDoneOrWaiting();
            }
        };
        // A hook returning 0 lets the call go on; a nonzero errno, as the Fsync hooks below
        // return, is the failure injected.
        SysCallWatch().PutInPlace = [&](const std::string &, const std::string &to) {
            if (to == Log.string())
                comeIn();
            return 0;
        };
        SysCallWatch().Write = [&](int fd) {
            if (!missing && InoOf(fd) == StatOf(Log).st_ino)
                comeIn();
            return 0;
        };
        // Expected text: with a missing log, the other's "H\nB\n" is in place first, so this
        // append must add only "A\n". With an empty log, this writer writes the header and the
        // other then adds only "B\n".
        EXPECT_FALSE(AppendWholeFile(Log.string(), "H\n", "A\n"));
        if (other.Thread.joinable())
            other.Thread.join();
        // Hooks are cleared before the asserts so no later round or test sees them.
        SysCallWatch().PutInPlace = nullptr;
        SysCallWatch().Write = nullptr;
        EXPECT_TRUE(came);
        EXPECT_FALSE(other.Err);
        EXPECT_EQ(Read(Log), missing ? "H\nB\nA\n" : "H\nA\nB\n");
    }

    // And as it falls, from two threads at once.
    SysCallWatch().Reset();
    int wrong = 0;
    for (int round = 0; round < 100; ++round) {
        fs::remove(Log);
        // The latch releases both threads together so their appends race for real.
        std::latch start(2);
        std::optional<TFileWriteError> errs[2];
        auto writer = [&](int who) {
            start.arrive_and_wait();
            errs[who] = AppendWholeFile(Log.string(), "H\n", who ? "B\n" : "A\n");
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        EXPECT_FALSE(errs[0]);
        EXPECT_FALSE(errs[1]);
        const std::string text = Read(Log);
        // Either order of the two lines is allowed, but only with one header, at the start.
        if (text != "H\nA\nB\n" && text != "H\nB\nA\n")
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "rounds without exactly one header at the start and both lines";
    // Only the log is left in the directory, with no temporary names behind.
    EXPECT_EQ(Names(), std::vector<std::string>{"shared.log"});
}

TEST_F(FileAppend, AFailedAppendTakesBackOnlyWhatItAddedAndNeverGrowsTheFile) {
    enum class TMeanwhile { Nothing, OtherAppends, CutShort };
    struct Case {
        const char *what;
        TMeanwhile meanwhile;
        // Disk full: a 1024-byte file size limit makes the 3000-byte write fail with EFBIG.
        // Otherwise the first fsync of the log is failed with EIO.
        bool diskFills; // else the sync fails
        const char *after;
        TFileWriteNote note;
    };
    const Case cases[] = {
        {"the sync fails", TMeanwhile::Nothing, false, "old\n", TFileWriteNote::None},
        {"the disk fills", TMeanwhile::Nothing, true, "old\n", TFileWriteNote::None},
        {"the sync fails after another writer came", TMeanwhile::OtherAppends, false, "old\nA\n",
         TFileWriteNote::None},
        // Rotated meanwhile: what this append wrote is gone with the rest,
        // and the file is not made longer again.
        {"the sync fails after the file was cut short", TMeanwhile::CutShort, false, "",
         TFileWriteNote::NotTakenBack},
    };
    const std::string mine(3000, 'b');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Log);
        Write(Log, "old\n");
        const ino_t ino = StatOf(Log).st_ino;
        TOther other;
        bool failed = false;
        // Fails only the first fsync on the log's inode. When the disk fills, the write has
        // already failed, so the hook lets everything through.
        SysCallWatch().Fsync = [&](int fd) {
            if (c.diskFills || failed || InoOf(fd) != ino)
                return 0;
            failed = true;
            // The other writer starts while this one is failing and still holds the lock. Its
            // "A\n" must survive the take-back, and it writes no header because the file is not
            // empty.
            if (c.meanwhile == TMeanwhile::OtherAppends) {
                other.Start(Log, "H\n", "A\n");
                other.UntilDoneOrWaiting();
            } else if (c.meanwhile == TMeanwhile::CutShort) {
                // Cutting the file to 0 means trimming back to the old length would make it
                // longer, so nothing is taken back and the file stays empty.
                EXPECT_EQ(::truncate(Log.c_str(), 0), 0);
            }
            return EIO;
        };
        std::optional<TFileWriteError> err;
        {
            // The limit holds only for this scope, so later file work in the test is not capped.
            TFileSizeLimit full(c.diskFills ? 1024 : RLIM_INFINITY);
            err = AppendWholeFile(Log.string(), "H\n", mine);
        }
        SysCallWatch().Fsync = nullptr;
        if (other.Thread.joinable())
            other.Thread.join();
        EXPECT_FALSE(other.Err);
        ASSERT_TRUE(err);
        // A failed fsync still reports the Write step.
        EXPECT_EQ(err->Step, TFileWriteStep::Write);
        EXPECT_EQ(err->Errno, c.diskFills ? EFBIG : EIO);
        EXPECT_EQ(err->Note, c.note);
        const std::string text = Read(Log);
        // Counting NUL bytes shows whether a take-back padded the file with zeros.
        EXPECT_TRUE(text == c.after) << "the file holds " << text.size() << " bytes, "
                                     << std::count(text.begin(), text.end(), '\0') << " of them NUL";
        EXPECT_EQ(Names(), std::vector<std::string>{"shared.log"});
    }
}

TEST_F(FileAppend, AFailedWriteNeverTakesBackAnotherWritersLines) {
    // Another writer comes while this one fails: one of this system's, which
    // waits for the lock (its time passes at once), or one that ignores it.
    // Without locks nobody can tell that no one came: nothing is taken back.
    enum class TWho { OurWriter, IgnoresTheLock, Nobody };
    enum class TWhen { AtTheFailure, BeforeTheCut };
    struct Case {
        const char *what;
        bool inPlace; // a save written in place, else an append
        bool noLocks; // a file system without locks
        TWho who;
        TWhen when;
        bool theirsKept;     // else refused as locked, having written nothing
        TFileWriteNote note; // the failed write's
        bool mineLeft;       // its bytes stay in the file
    };
    const Case cases[] = {
        {"an append, our writer at the failure", false, false, TWho::OurWriter, TWhen::AtTheFailure, false,
         TFileWriteNote::None, false},
        {"an append, our writer between the look at the length and the cut", false, false, TWho::OurWriter,
         TWhen::BeforeTheCut, false, TFileWriteNote::None, false},
        {"an append, one that ignores the lock at the failure", false, false, TWho::IgnoresTheLock,
         TWhen::AtTheFailure, true, TFileWriteNote::NotTakenBack, true},
        {"an append without locks, our writer at the failure", false, true, TWho::OurWriter,
         TWhen::AtTheFailure, true, TFileWriteNote::NotTakenBack, true},
        {"an append without locks, nobody else", false, true, TWho::Nobody, TWhen::AtTheFailure, false,
         TFileWriteNote::NotTakenBack, true},
        {"a save in place, our writer at the failure", true, false, TWho::OurWriter, TWhen::AtTheFailure,
         false, TFileWriteNote::None, false},
        {"a save in place, our writer before the old content goes back", true, false, TWho::OurWriter,
         TWhen::BeforeTheCut, false, TFileWriteNote::None, false},
        {"a save in place, one that ignores the lock at the failure", true, false, TWho::IgnoresTheLock,
         TWhen::AtTheFailure, true, TFileWriteNote::NotTakenBack, true},
        {"a save in place without locks, our writer at the failure", true, true, TWho::OurWriter,
         TWhen::AtTheFailure, true, TFileWriteNote::NotTakenBack, true},
        {"a save in place without locks, nobody else", true, true, TWho::Nobody, TWhen::AtTheFailure, false,
         TFileWriteNote::NotTakenBack, true},
    };
    const std::string old = "old\n", mine(3000, 'm'), theirs = "theirs\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyDir();
        Write(Log, old);
        // The second hard link makes the save write in place rather than put a new file under the
        // name.
        if (c.inPlace)
            fs::create_hard_link(Log, Dir / "second.log");
        const ino_t ino = StatOf(Log).st_ino;
        if (c.noLocks)
            SysCallWatch().Flock = [](int, int) { return EOPNOTSUPP; };
        // The other writer's lock wait takes no real time. OurWriter then gives up at once, marked
        // Locked and having written nothing.
        TNoTimeWait otherWait;
        // Outer empty: the other writer never came. Inner: its result, where empty means it
        // succeeded.
        std::optional<std::optional<TFileWriteError>> otherErr;
        bool came = false;
        auto comeIn = [&] {
            if (std::exchange(came, true) || c.who == TWho::Nobody)
                return;
            if (c.who == TWho::OurWriter) {
                otherErr = WriteFileWith(Log.string(), {theirs, TFileWriteMode::Append, "H\n", otherWait});
                return;
            }
            // A writer that ignores the lock: a plain O_APPEND write with no flock, recorded as a
            // success.
            const int fd = ::open(Log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            EXPECT_EQ(::write(fd, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
            ::close(fd);
            otherErr.emplace();
        };
        bool failed = false;
        SysCallWatch().Fsync = [&](int fd) {
            if (failed || InoOf(fd) != ino)
                return 0;
            failed = true;
            if (c.when == TWhen::AtTheFailure)
                comeIn();
            return EIO;
        };
        // For an append, this is between reading the length to restore and cutting back to it.
        SysCallWatch().Ftruncate = [&](int fd, off_t) {
            if (failed && c.when == TWhen::BeforeTheCut && InoOf(fd) == ino)
                comeIn();
            return 0;
        };
        // A save in place puts the old content back by writing it first.
        SysCallWatch().Write = [&](int fd) {
            if (failed && c.inPlace && c.when == TWhen::BeforeTheCut && InoOf(fd) == ino)
                comeIn();
            return 0;
        };
        // Replace on a file with a second name is the in-place save. The append passes "H\n" as
        // the header, which is not written because the log already holds "old\n".
        const auto err = c.inPlace ? WriteWholeFile(Log.string(), mine, TFileWriteMode::Replace)
                                   : AppendWholeFile(Log.string(), "H\n", mine);
        SysCallWatch().Reset();
        ASSERT_TRUE(c.who == TWho::Nobody || otherErr) << "the other writer never came";
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Errno, EIO);
        EXPECT_EQ(err->Note, c.note);
        if (otherErr) {
            // The other writer either succeeded, so its line is kept, or was refused with Locked.
            const auto theirsNote = *otherErr ? std::optional((*otherErr)->Note) : std::nullopt;
            EXPECT_EQ(theirsNote, c.theirsKept ? std::nullopt : std::optional(TFileWriteNote::Locked));
        }
        const std::string text = Read(Log);
        // Example: an append without locks and nobody else gives "old\n" plus the 3000 'm' bytes.
        // A save in place that is left gives only mine, with no old content.
        const std::string expected =
            (c.mineLeft ? (c.inPlace ? mine : old + mine) : old) + (c.theirsKept ? theirs : "");
        EXPECT_TRUE(text == expected)
            << "the file holds " << text.size() << " bytes, not " << expected.size()
            << (text.find(theirs) == std::string::npos ? ", without their line" : "");
    }
}

} // namespace
