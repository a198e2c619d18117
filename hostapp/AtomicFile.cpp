/*
 * Writes a file whole or not at all, with the constructor, Append, Commit and the destructor
 * sharing the descriptor, the temporary's name and the first error. The constructor creates the
 * temporary beside the target, and Append fills a buffer that Flush empties whenever it reaches
 * kTextChunk. Commit then flushes, syncs and closes the file and checks both give-up signals
 * before renaming it over the target. Any failure keeps its errno in err_, and later calls then do
 * nothing.
 */
#include "hostapp/AtomicFile.h"

#include <cerrno>

#include "hostapp/ErrnoHResult.h"
#include "hostapp/HostSystem.h"
#include "hostapp/TemporaryMakers.h"
#include "platform/com/HResult.h"

namespace hostapp {

AtomicFile::AtomicFile(std::string path, const std::atomic<bool>* abandon,
                       std::function<bool()> beforeKeeping)
    : path_(std::move(path)), abandon_(abandon), beforeKeeping_(std::move(beforeKeeping)) {
    const std::size_t slash = sys::LastDelim(path_);
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    RemoveDeadTemporariesNowAndThen(dir);
    TemporaryMaker unknown; // zeros: never taken for a dead host's
    const TemporaryMaker self = ThisProcessAsMaker().value_or(unknown);
    // Up to 16 random names are tried, but only a name clash (EEXIST) earns another try, and any
    // other error ends the loop at once.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        tmp_ = dir + TemporaryFileName(self, sys::RandomBits());
        fd_ = sys::CreateExclusive(tmp_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    // The temporary name is forgotten so that Discard never removes a file this object did not
    // create.
    if (fd_ < 0) {
        err_ = errno;
        tmp_.clear();
    }
    // A buffer below kTextChunk plus a piece of at most kTextChunk stays under twice that size, so
    // such appends never reallocate.
    buf_.reserve(kTextChunk * 2);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    if (fd_ >= 0) sys::CloseFile(fd_);
    fd_ = -1;
    if (!tmp_.empty()) sys::RemoveFile(tmp_);
    tmp_.clear();
}

// Partial writes are resumed and EINTR is retried. The buffer is cleared even after an error, so
// text dropped then is never written later.
void AtomicFile::Flush() {
    for (std::size_t done = 0; done < buf_.size() && !err_;) {
        const long long w = sys::WriteSome(fd_, buf_.data() + done, buf_.size() - done);
        if (w < 0) {
            if (errno != EINTR) err_ = errno;
        } else {
            done += static_cast<std::size_t>(w);
        }
    }
    buf_.clear();
}

void AtomicFile::Append(std::string_view text) {
    if (!err_ && Abandoned()) err_ = ECANCELED;
    if (err_) return;
    buf_.append(text);
    if (buf_.size() >= kTextChunk) Flush();
}

bool AtomicFile::Stopped() const {
    return err_ != 0 || Abandoned();
}

HRESULT AtomicFile::Commit() {
    if (!err_ && Abandoned()) err_ = ECANCELED;
    if (!err_) Flush();
    if (!err_ && sys::SyncFile(fd_) != 0) err_ = errno;
    // The descriptor is closed whatever came before, but a close error is recorded only when
    // nothing failed earlier.
    if (fd_ >= 0 && sys::CloseFile(fd_) != 0 && !err_) err_ = errno;
    fd_ = -1;
    // The last moment to give up: once renamed, the file is the client's.
    if (!err_ && beforeKeeping_ && !beforeKeeping_()) err_ = ECANCELED;
    if (!err_ && Abandoned()) err_ = ECANCELED;
    if (!err_ && !sys::RenameReplacing(tmp_, path_)) err_ = errno;
    if (err_) {
        Discard();
        return HResultFromErrno(err_);
    }
    // The temporary now carries the target's name, so the destructor's Discard must not remove
    // anything.
    tmp_.clear();
    // The new name must survive a power cut too.
    const std::size_t slash = sys::LastDelim(path_);
    sys::SyncFolder(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
    return S_OK;
}

HRESULT WriteFileAtomically(const std::string& path, std::string_view content) {
    // With no abandon flag, only a failure stops the write. Content of 2.5 chunks becomes three
    // appends, and the first two each trigger a flush.
    AtomicFile f(path);
    for (std::size_t at = 0; at < content.size(); at += kTextChunk)
        f.Append(content.substr(at, kTextChunk));
    return f.Commit();
}

} // namespace hostapp
