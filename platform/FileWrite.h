#pragma once
// Writing a file whole or not at all, so that a full disk never destroys what
// was there, and so that no other user can read it early or redirect it.
// - A new file is made unnamed in its folder (where the file system cannot,
//   under a private temporary name), written, given the mode open(2) would
//   give it, flushed to disk and only then named: it never replaces a file
//   that appeared meanwhile (that one is appended to or replaced as the mode
//   says). A process killed meanwhile leaves nothing behind. Only on a file
//   system that can neither rename without replacing nor link is it written
//   under its own name, and removed if that fails.
// - An existing regular file is replaced the same way: its replacement takes
//   the old file's owner, extended attributes, ACL and mode, in an order in
//   which it is never more open than the private file or the old one, is
//   flushed and exchanged with it in one step. What comes out is removed only
//   when it is the file the write began with: another that took the name
//   meanwhile gets it back untouched, and the write starts over with what the
//   name holds now (nothing: a new file). Where the file system cannot
//   exchange two names, the replacement is renamed over the old file.
// - A file that cannot be renamed over (its folder takes no new file, it has
//   more names than one, or its owner or attributes cannot be copied) is
//   written in place, and all of its old content is put back on failure. One
//   whose old content cannot be read or held (too large, or no memory for
//   it: ENOMEM) is not written in place.
// - An append, and a write in place, hold the file's advisory lock (flock)
//   meanwhile, so that of two appends to an empty file only one writes the
//   header. The lock only orders this system's own writers, and anyone who
//   may read the file can take it: a write that waits 5 s for it fails,
//   says the file is locked by another process, and writes nothing. Only on
//   a file system without such locks does it go on without one (two appends
//   to an empty file may then both write the header).
// - A failed write takes back only its own bytes: only while it holds the
//   lock and the file is as long as this write left it. Otherwise it leaves
//   its bytes in the file, and its note says so. A program that ignores the
//   lock and appends between that look at the length and the cut loses what
//   it appended then.
// - A folder another user may write (owned by a user other than this one
//   and root, or writable by its group, by everyone or through an ACL),
//   anywhere on the path, redirects nothing: a symbolic link in it is
//   followed only when it is the user's or root's, and a file, FIFO or
//   device in it is used only when it is the user's, a file only when it has
//   no second name, and its ".." is not taken. Another one is refused with
//   EACCES and the note SharedFolder, and left alone, also when it appeared
//   during the write.
// - A target that is no regular file (a pipe, a device) is written as a
//   stream: its open never waits for a reader, and a write not done 5 s
//   after it began fails with ETIMEDOUT, however slowly the reader takes it
//   and even where the device would take more after that time. A regular
//   file on a hung network mount can still hold the caller.
#include <optional>
#include <string>
#include <string_view>

enum class TFileWriteMode { Replace, Append };

// The step that failed: creating or opening the file, or writing its bytes.
enum class TFileWriteStep { Create, Write };

// What more the caller must be told than the error itself.
enum class TFileWriteNote {
    None,
    // Refused: the file can only be written in place, and its old content can
    // be neither read nor held to put back on failure. It was left as it was.
    OldContentNotKept,
    // The write failed and the file could not be put back as it was.
    NotPutBack,
    // The write failed and left its bytes in the file: another program may
    // have written to it meanwhile (the file's length is not what this write
    // left, or there are no locks where it lies).
    NotTakenBack,
    // Another process held the file's lock past the wait: nothing was
    // written (the error is EWOULDBLOCK).
    Locked,
    // Refused: another user may write a folder on the way to it, and the link
    // or the file found there may be theirs. It was left as it was.
    SharedFolder,
};

struct TFileWriteError {
    TFileWriteStep Step;
    int Errno;
    TFileWriteNote Note = TFileWriteNote::None;
};

// Writes `bytes` as the file's whole content (Replace) or after its end
// (Append). A missing file gets the mode open(2) would give it (0666 less the
// umask, or what the folder's default ACL says); a replaced one keeps its
// mode, owner, attributes and the symbolic link that names it. On failure the
// file is as it was before the call, unless the note says otherwise, and no
// temporary file is left behind.
[[nodiscard]] std::optional<TFileWriteError> WriteWholeFile(const std::string &path, std::string_view bytes,
                                                            TFileWriteMode mode);

// Appends `bytes` as WriteWholeFile does; a file that is missing or empty
// first gets `header`. Decided under the file's lock, so that of two writers
// only one writes it, at the start.
[[nodiscard]] std::optional<TFileWriteError> AppendWholeFile(const std::string &path, std::string_view header,
                                                             std::string_view bytes);

// The sentence that tells the operator the note ("" for None).
std::string_view FileWriteNoteText(TFileWriteNote note);
