/*
 * Intercepts the writer's file calls and operator new for tests: each __wrap_ function runs in
 * place of the C library call it names, and the one SysCallWatch() object decides what happens.
 * Wrappers for fsync, write, pwrite, fchmod, fchown, the rename and link calls and the xattr calls
 * record the call if its file lies in the watched folder, then ask the matching hook for an errno
 * before forwarding to the __real_ function. Watch stores the folder's device and inode, Record
 * snapshots the file's identity, mode, owner and ACL into Calls under Lock, and Taken hands the
 * list over. Reset clears the list and every hook. Hooks for fstat, ftruncate, flock and close run
 * behind a per-thread guard, so their own calls to these functions are not hooked again.
 */
#include "tests/platform/SysCallWatch.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

// The watch's own look at a file is none of the calls a test watches.
extern "C" int __real_fstat(int fd, struct stat *st);

// A function-local static is built on its first call, thread-safely under C++ rules, and every
// wrapper gets the same object.
TSysCallWatch &SysCallWatch() {
    static TSysCallWatch watch;
    return watch;
}

// The folder is stat'ed before Lock is taken. If stat fails, Watching is false and the zeroed st
// leaves FolderDev and FolderIno at 0. Only the folder's identity is kept, so a path that reaches
// it through any name matches.
void TSysCallWatch::Watch(const std::string &folder) {
    struct stat st {};
    std::lock_guard lock(Lock);
    Watching = ::stat(folder.c_str(), &st) == 0;
    FolderDev = st.st_dev;
    FolderIno = st.st_ino;
}

// Drops every recorded call and every hook, so one test's hooks cannot fail the next test's calls.
// FolderDev and FolderIno are kept, but they are not consulted while Watching is false.
void TSysCallWatch::Reset() {
    std::lock_guard lock(Lock);
    Watching = false;
    Calls.clear();
    Fsync = nullptr;
    Write = nullptr;
    PutInPlace = nullptr;
    Fsetxattr = nullptr;
    Open = nullptr;
    Allocate = nullptr;
    Fstat = nullptr;
    Ftruncate = nullptr;
    Flock = nullptr;
    Close = nullptr;
}

// Returns the calls recorded since the last Taken or Reset. Calls is left empty, because vector's
// move constructor empties its source, and later records append to it.
std::vector<TSysCall> TSysCallWatch::Taken() {
    std::lock_guard lock(Lock);
    return std::move(Calls);
}

// False when path cannot be stat'ed, for example after the file was removed. Otherwise any name of
// the same file matches.
bool TSysCallWatch::On(const TSysCall &call, const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == call.Dev && st.st_ino == call.Ino;
}

namespace {

std::string FdPath(int fd) {
    char link[64], path[PATH_MAX];
    // AT_FDCWD has no /proc link of its own, so the working directory stands for it. An empty
    // string is returned if getcwd fails.
    if (fd == AT_FDCWD)
        return ::getcwd(path, sizeof path) ? path : "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so the returned length n builds the string. A failed lookup
    // yields "". For a file with no name left, the link text ends in " (deleted)", and Record
    // keeps that as Path.
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

std::string AtPath(int dirfd, const char *name) {
    // An empty name means dirfd itself, as with AT_EMPTY_PATH.
    if (name[0] == '\0')
        return FdPath(dirfd);
    // An absolute name ignores dirfd. Any other name is joined under dirfd's path: dirfd at /tmp/w
    // with "a.tmp" gives /tmp/w/a.tmp.
    return name[0] == '/' ? name : FdPath(dirfd) + "/" + name;
}

// Whether `path` is the watched folder or lies below it.
bool Watched(std::string path) {
    auto &w = SysCallWatch();
    if (!w.Watching)
        return false;
    // Walks up one component at a time, stat'ing each prefix. /tmp/w/sub/f tries /tmp/w/sub/f,
    // then /tmp/w/sub, /tmp/w, /tmp and finally /, stopping at the first whose device and inode
    // are the folder's.
    while (!path.empty()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_dev == w.FolderDev && st.st_ino == w.FolderIno)
            return true;
        const size_t slash = path.rfind('/');
        // A relative name with no slash, or the root itself, ends the walk after its own check.
        if (slash == std::string::npos || path == "/")
            break;
        // A slash at index 0 keeps "/" rather than an empty string, so the root is checked too.
        path.resize(slash == 0 ? 1 : slash);
    }
    return false;
}

std::optional<std::string> AclOf(int fd, const char *path) {
    std::string value(4096, '\0');
    // Reads through the descriptor when there is one, else by path. A failure gives nullopt, which
    // includes a file with no access ACL and a value longer than the 4096-byte buffer.
    const ssize_t n = fd >= 0 ? ::fgetxattr(fd, "system.posix_acl_access", value.data(), value.size())
                              : ::getxattr(path, "system.posix_acl_access", value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    // Trims the buffer to the attribute's real length.
    value.resize(static_cast<size_t>(n));
    return value;
}

// `fd` < 0: the file by `path` (not through a link at its end, unless it is
// one of /proc's names for a descriptor).
void Record(const char *op, int fd, const std::string &path, std::string to = {}) {
    auto &w = SysCallWatch();
    // A rename or link is kept when either its source or its destination lies in the folder, so a
    // file moved in from outside still shows up.
    if (!w.Watching || !(Watched(path) || (!to.empty() && Watched(to))))
        return;
    struct stat st {};
    TSysCall call;
    call.Op = op;
    call.Path = path;
    call.To = std::move(to);
    // /proc/ names such as /proc/self/fd/N are links to the real file, so they are followed with
    // stat. Any other name uses lstat, so a link at its end is described itself.
    const bool proc = path.compare(0, 6, "/proc/") == 0;
    // __real_fstat skips the Fstat hook, so a hook can neither see nor fail the watch's own look
    // at the file.
    if ((fd >= 0 ? __real_fstat(fd, &st)
         : proc  ? ::stat(path.c_str(), &st)
                 : ::lstat(path.c_str(), &st)) == 0) {
        call.Dev = st.st_dev;
        call.Ino = st.st_ino;
        // A file already unlinked has st_nlink 0. Directories count as named whatever their link
        // count.
        call.Named = st.st_nlink > 0 || S_ISDIR(st.st_mode);
        // Keeps the permission and special bits and drops the file type bits.
        call.Mode = st.st_mode & 07777;
        call.Uid = st.st_uid;
        call.Gid = st.st_gid;
        call.Acl = AclOf(fd, path.c_str());
    }
    // If the stat failed, the call is still recorded, with zero identity fields and Named false.
    std::lock_guard lock(w.Lock);
    w.Calls.push_back(std::move(call));
}

void RecordFd(const char *op, int fd) {
    // Watching is checked before FdPath, so an unwatched run costs no readlink per call.
    if (SysCallWatch().Watching)
        Record(op, fd, FdPath(fd));
}

// 0, or the errno the test wants the rename or link into `to` to fail with.
int BeforePutInPlace(const char *op, int olddir, const char *from, int newdir, const char *to,
                     int flags = 0) {
    const std::string target = AtPath(newdir, to);
    // With AT_EMPTY_PATH and an empty source name, linkat acts on olddir's own file, so that
    // descriptor is stat'ed. Otherwise the source is described by path. The rename wrappers pass
    // flags 0, so they always go by path.
    if (SysCallWatch().Watching)
        Record(op, (flags & AT_EMPTY_PATH) && from[0] == '\0' ? olddir : -1, AtPath(olddir, from), target);
    // The call is recorded even when the hook then fails it. The hook sees the destination as
    // AtPath joined it.
    return SysCallWatch().PutInPlace ? SysCallWatch().PutInPlace(op, target) : 0;
}

// Sets errno and returns -1, the failure form these calls share. The ssize_t wrappers widen it.
int Failed(int err) {
    errno = err;
    return -1;
}

// True only when an Allocate hook is set and it refuses this size.
bool Refused(size_t size) {
    const auto &refuse = SysCallWatch().Allocate;
    return refuse && refuse(size);
}

} // namespace

// The operators new, by their mangled names.
extern "C" {
// The real operators that the __wrap__ forms forward to when nothing is refused.
void *__real__Znwm(size_t size);
void *__real__Znam(size_t size);
void *__real__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t &tag);
void *__real__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t &tag);

// A refused size throws bad_alloc, just as operator new does when memory really runs out.
void *__wrap__Znwm(size_t size) {
    if (Refused(size))
        throw std::bad_alloc();
    return __real__Znwm(size);
}
void *__wrap__Znam(size_t size) {
    if (Refused(size))
        throw std::bad_alloc();
    return __real__Znam(size);
}
// The nothrow forms report a refusal by returning nullptr, as they do on real exhaustion.
void *__wrap__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t &tag) {
    return Refused(size) ? nullptr : __real__ZnwmRKSt9nothrow_t(size, tag);
}
void *__wrap__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t &tag) {
    return Refused(size) ? nullptr : __real__ZnamRKSt9nothrow_t(size, tag);
}
}

extern "C" {
int __real_fsync(int fd);
ssize_t __real_write(int fd, const void *buf, size_t n);
ssize_t __real_pwrite(int fd, const void *buf, size_t n, off_t at);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t uid, gid_t gid);
int __real_rename(const char *from, const char *to);
int __real_renameat(int olddir, const char *from, int newdir, const char *to);
int __real_renameat2(int olddir, const char *from, int newdir, const char *to, unsigned flags);
int __real_linkat(int olddir, const char *from, int newdir, const char *to, int flags);
int __real_fsetxattr(int fd, const char *name, const void *value, size_t size, int flags);
int __real_fremovexattr(int fd, const char *name);
int __real_openat(int dirfd, const char *path, int flags, ...);

// The call is recorded first, so one failed by the hook is still in Calls. The Fsync hook then
// picks an errno before the real call.
int __wrap_fsync(int fd) {
    RecordFd("fsync", fd);
    if (const int err = SysCallWatch().Fsync ? SysCallWatch().Fsync(fd) : 0)
        return Failed(err);
    return __real_fsync(fd);
}

ssize_t __wrap_write(int fd, const void *buf, size_t n) {
    RecordFd("write", fd);
    if (const int err = SysCallWatch().Write ? SysCallWatch().Write(fd) : 0)
        return Failed(err);
    return __real_write(fd, buf, n);
}

// Recorded as "write" and hooked by Write, so tests treat write and pwrite alike.
ssize_t __wrap_pwrite(int fd, const void *buf, size_t n, off_t at) {
    RecordFd("write", fd);
    if (const int err = SysCallWatch().Write ? SysCallWatch().Write(fd) : 0)
        return Failed(err);
    return __real_pwrite(fd, buf, n, at);
}

// fchmod, fchown and fremovexattr are only recorded; no hook can fail them.
int __wrap_fchmod(int fd, mode_t mode) {
    RecordFd("fchmod", fd);
    return __real_fchmod(fd, mode);
}

int __wrap_fchown(int fd, uid_t uid, gid_t gid) {
    RecordFd("fchown", fd);
    return __real_fchown(fd, uid, gid);
}

// Both names are relative to the working directory, hence AT_FDCWD on both sides.
int __wrap_rename(const char *from, const char *to) {
    if (const int err = BeforePutInPlace("rename", AT_FDCWD, from, AT_FDCWD, to))
        return Failed(err);
    return __real_rename(from, to);
}

int __wrap_renameat(int olddir, const char *from, int newdir, const char *to) {
    if (const int err = BeforePutInPlace("renameat", olddir, from, newdir, to))
        return Failed(err);
    return __real_renameat(olddir, from, newdir, to);
}

// flags reach only the real call. The record and the hook treat it as any other rename.
int __wrap_renameat2(int olddir, const char *from, int newdir, const char *to, unsigned flags) {
    if (const int err = BeforePutInPlace("renameat2", olddir, from, newdir, to))
        return Failed(err);
    return __real_renameat2(olddir, from, newdir, to, flags);
}

// flags matters to the record here: AT_EMPTY_PATH changes which file is described.
int __wrap_linkat(int olddir, const char *from, int newdir, const char *to, int flags) {
    if (const int err = BeforePutInPlace("linkat", olddir, from, newdir, to, flags))
        return Failed(err);
    return __real_linkat(olddir, from, newdir, to, flags);
}

// The hook sees the attribute name, so a test can fail one attribute alone.
int __wrap_fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    RecordFd("fsetxattr", fd);
    if (const int err = SysCallWatch().Fsetxattr ? SysCallWatch().Fsetxattr(name) : 0)
        return Failed(err);
    return __real_fsetxattr(fd, name, value, size, flags);
}

int __wrap_fremovexattr(int fd, const char *name) {
    RecordFd("fremovexattr", fd);
    return __real_fremovexattr(fd, name);
}

// Never recorded. Only the Open hook can fail it, and it decides by the flags.
int __wrap_openat(int dirfd, const char *path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument is passed only with O_CREAT or O_TMPFILE. O_TMPFILE includes O_DIRECTORY's
    // bit, so the whole mask is compared, and O_DIRECTORY alone does not match.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        // mode_t is promoted to int when passed through ..., so it is read back as an int.
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (const int err = SysCallWatch().Open ? SysCallWatch().Open(flags) : 0)
        return Failed(err);
    // When no mode was given, mode stays 0.
    return __real_openat(dirfd, path, flags, mode);
}
}

namespace {

// Whether one of the hooks below runs on this thread now.
bool &InHook() {
    // thread_local, so a hook running on one thread does not switch off hooks on another.
    thread_local bool inHook = false;
    return inHook;
}

// Runs `hook` for a call unless one of these hooks is already running on
// this thread (the hook's own fstat or close is not the writer's). 0, or the
// errno to fail the call with.
template <typename Hook, typename... Args> int RunHook(const Hook &hook, Args... args) {
    // Example: a Close hook that calls fstat on fd sets the flag, so that inner fstat skips the
    // Fstat hook and goes straight to the real call.
    if (!hook || InHook())
        return 0;
    InHook() = true;
    const int err = hook(args...);
    InHook() = false;
    return err;
}

} // namespace

extern "C" {
int __real_ftruncate(int fd, off_t length);
int __real_flock(int fd, int op);
int __real_close(int fd);

// No record here; Record's own look uses __real_fstat.
int __wrap_fstat(int fd, struct stat *st) {
    if (const int err = RunHook(SysCallWatch().Fstat, fd))
        return Failed(err);
    return __real_fstat(fd, st);
}

int __wrap_ftruncate(int fd, off_t length) {
    if (const int err = RunHook(SysCallWatch().Ftruncate, fd, length))
        return Failed(err);
    return __real_ftruncate(fd, length);
}

int __wrap_flock(int fd, int op) {
    if (const int err = RunHook(SysCallWatch().Flock, fd, op))
        return Failed(err);
    return __real_flock(fd, op);
}

int __wrap_close(int fd) {
    const int err = RunHook(SysCallWatch().Close, fd);
    // The descriptor is closed whatever the hook returned. The hook's errno, if any, then replaces
    // the real result.
    const int closed = __real_close(fd);
    return err ? Failed(err) : closed;
}
}
