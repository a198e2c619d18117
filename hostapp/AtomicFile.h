// A file written whole or not at all. It is streamed through a small buffer
// under a temporary name in the target folder, flushed to disk and renamed
// over the target: readers never see half a file, memory stays the same
// whatever the file's length, and a failure leaves neither a partial file nor
// the temporary one (an older file of the target name stays).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "hostapp/TrackText.h"
#include "platform/com/Types.h"

namespace hostapp {

// A file written under an unpredictable temporary name beside the target
// (created exclusively, so a name planted there is never written through) and
// renamed over the target by Commit(). Destroyed without a successful Commit(),
// it removes the temporary file. The first temporary made in a folder (and
// again every ten minutes) removes the dead hosts' temporaries there first.
class AtomicFile final : public TextSink {
public:
    // While *abandon is true nothing more is written and Commit() gives up
    // (E_ABORT), removing the temporary: its client left, or the host stops.
    // beforeKeeping, when given, is asked by Commit() just before the rename,
    // and false gives the write up as well; *abandon is looked at after it, so
    // whoever sets it may catch up then (a host resumed after a pause may not
    // yet have read that its client left).
    explicit AtomicFile(std::string path, const std::atomic<bool>* abandon = nullptr,
                        std::function<bool()> beforeKeeping = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Buffered; the first failure is kept and later text is dropped.
    void Append(std::string_view text) override;
    bool Stopped() const override;
    // S_OK, or the HRESULT of the first failure (opening, writing, syncing,
    // renaming), E_ABORT when the write was given up.
    HRESULT Commit();
    // The temporary file's full name while there is one.
    const std::string& TemporaryPath() const { return tmp_; }

private:
    void Flush();
    void Discard();
    bool Abandoned() const { return abandon_ && abandon_->load(std::memory_order_relaxed); }

    std::string path_, tmp_, buf_;
    const std::atomic<bool>* abandon_;
    std::function<bool()> beforeKeeping_;
    int fd_ = -1;
    int err_ = 0;
};

// The whole file or nothing; S_OK or an HRESULT made from the system error.
HRESULT WriteFileAtomically(const std::string& path, std::string_view content);

} // namespace hostapp
