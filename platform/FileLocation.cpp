#include "platform/FileLocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The kernel's own limit of links followed in one name.
constexpr int kMaxLinks = 40;

TFd OpenRoot() {
    return TFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Whether a user other than this program's and root may change what the
// folder's names hold. Under an ACL the group bits are its mask, which bounds
// every named user's and group's rights, so they count too. A group's members
// are not looked up (a primary group, a directory service may add any): every
// group counts as others.
bool OthersMayWrite(const struct stat &folder) {
    const uid_t me = ::geteuid();
    return (folder.st_uid != me && folder.st_uid != 0) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// What a name in a folder that others may write holds at the end: the user's
// own, and as a file with only that name (a second one may lead anywhere).
bool UsableThere(const struct stat &object) {
    return object.st_uid == ::geteuid() && (!S_ISREG(object.st_mode) || object.st_nlink == 1);
}

bool TrustedLink(const struct stat &link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

TFileWriteResult Refused() {
    return Fail(TFileWriteStep::Create, EACCES, TFileWriteNote::SharedFolder);
}

} // namespace

TFileWriteResult Locate(const std::string &path, TLocation &at) {
    std::vector<std::string> pending; // the names still to walk, the next one last
    auto pushNames = [&](const std::string &text) {
        std::vector<std::string> names;
        size_t from = 0;
        while (from <= text.size()) {
            const size_t slash = std::min(text.find('/', from), text.size());
            if (slash > from)
                names.push_back(text.substr(from, slash - from));
            from = slash + 1;
        }
        // A link to "/" at the end: the name is that folder.
        if (names.empty() && pending.empty())
            names.push_back(".");
        pending.insert(pending.end(), names.rbegin(), names.rend());
    };
    auto failed = [](int err) { return Fail(TFileWriteStep::Create, err); };
    TFd folder(path.front() == '/' ? OpenRoot() : TFd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (folder.Get() < 0)
        return failed(errno);
    pushNames(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        TFd object(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (object.Get() < 0) {
            if (errno == ENOENT && pending.empty()) {
                at = TLocation{std::move(folder), name, TFd(), {}};
                return std::nullopt;
            }
            return failed(errno);
        }
        struct stat folderSt {};
        if (::fstat(object.Get(), &st) != 0 || ::fstat(folder.Get(), &folderSt) != 0)
            return failed(errno);
        // Its ".." is wherever that user has moved it: a name they chose.
        if (name == ".." && OthersMayWrite(folderSt))
            return Refused();
        if (S_ISLNK(st.st_mode)) {
            if (OthersMayWrite(folderSt) && !TrustedLink(st))
                return Refused();
            if (++links > kMaxLinks)
                return failed(ELOOP);
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(object.Get(), "", target.data(), target.size());
            if (n <= 0 || static_cast<size_t>(n) >= target.size())
                return failed(n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG);
            target.resize(static_cast<size_t>(n));
            if (target.front() == '/') {
                folder = OpenRoot();
                if (folder.Get() < 0)
                    return failed(errno);
            }
            pushNames(target);
            continue;
        }
        if (pending.empty()) {
            if (OthersMayWrite(folderSt) && !UsableThere(st))
                return Refused();
            at = TLocation{std::move(folder), name, std::move(object), st};
            return std::nullopt;
        }
        if (!S_ISDIR(st.st_mode))
            return failed(ENOTDIR);
        folder = std::move(object);
    }
    return failed(ENOENT);
}

TAttempt OpenLocated(const TLocation &at, int flags, TFd &fd, struct stat &st) {
    fd = TFd(
        ::openat(at.Folder.Get(), at.Name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // ENOENT: gone; ELOOP: now a link.
    if (fd.Get() < 0)
        return errno == ENOENT || errno == ELOOP ? Retry() : Finish(Fail(TFileWriteStep::Create, errno));
    if (::fstat(fd.Get(), &st) != 0)
        return Finish(Fail(TFileWriteStep::Create, errno));
    if (!SameFile(st, at.St))
        return Retry();
    return Finish(std::nullopt);
}

void SyncFolder(const TLocation &at) {
    TFd fd(::openat(at.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}
