/*
 * Passes sound bytes from a producer to a consuming device through a ring of equal buffers. A
 * buffer goes from done, through Queue into the circular list, to the pull that takes its last
 * byte and marks it done again. The list, the lengths and the read offset are guarded by the
 * mutex, while the done marks and the frame count can be polled without it.
 */
#include "audio/device.h"

#include <algorithm>
#include <cstring>

namespace brisko {

void TBufferRing::Allocate(int buffers, std::size_t bytes, std::size_t blockAlign) {
    std::lock_guard lock(mutex_);
    const std::size_t n = static_cast<std::size_t>(std::max(buffers, 0));
    data_.assign(n, std::vector<uint8_t>(bytes));
    length_.assign(n, 0);
    done_ = std::make_unique<std::atomic<bool>[]>(n);
    for (std::size_t i = 0; i < n; ++i) done_[i].store(true);
    queue_.assign(n, 0);
    head_ = 0;
    queued_ = 0;
    readOffset_ = 0;
    capacity_ = bytes;
    blockAlign_ = std::max<std::size_t>(blockAlign, 1);
    playedBytes_ = 0;
    played_.store(0);
}

bool TBufferRing::AllDone() const {
    for (int i = 0; i < Count(); ++i)
        if (!Done(i)) return false;
    return true;
}

bool TBufferRing::Queue(int i, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (i < 0 || i >= Count() || bytes > capacity_ || !done_[static_cast<std::size_t>(i)].load()) return false;
    // An empty buffer never enters the list, so it stays done and no pull reports it finished.
    if (bytes == 0) return true;
    // A buffer is queued at most once at a time, so the queue cannot overflow.
    length_[static_cast<std::size_t>(i)] = bytes;
    done_[static_cast<std::size_t>(i)].store(false, std::memory_order_release);
    queue_[(head_ + queued_) % queue_.size()] = i;
    ++queued_;
    return true;
}

std::size_t TBufferRing::PullLocked(uint8_t* out, std::size_t bytes, int& finished) {
    std::size_t taken = 0;
    while (taken < bytes && queued_ > 0) {
        const std::size_t b = static_cast<std::size_t>(queue_[head_]);
        // A pull may cross buffers: with 100 bytes queued in the head, 60 already read and 80
        // wanted, this takes 40, finishes the head and takes the other 40 from the next.
        const std::size_t n = std::min(bytes - taken, length_[b] - readOffset_);
        if (out) std::memcpy(out + taken, data_[b].data() + readOffset_, n);
        taken += n;
        readOffset_ += n;
        if (readOffset_ >= length_[b]) {
            readOffset_ = 0;
            head_ = (head_ + 1) % queue_.size();
            --queued_;
            // Set only after the copy, because the producer may refill the buffer as soon as it
            // sees the mark.
            done_[b].store(true, std::memory_order_release);
            ++finished;
        }
    }
    // Counted in bytes so that part frames are not lost: with 4-byte frames, two pulls of 6 bytes
    // give positions 1 and 3.
    playedBytes_ += taken;
    played_.store(playedBytes_ / blockAlign_, std::memory_order_release);
    return taken;
}

std::size_t TBufferRing::Pull(uint8_t* out, std::size_t bytes, int& finished) {
    std::lock_guard lock(mutex_);
    return PullLocked(out, bytes, finished);
}

void TBufferRing::Reset() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    queued_ = 0;
    readOffset_ = 0;
    for (int i = 0; i < Count(); ++i) done_[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
    playedBytes_ = 0;
    played_.store(0, std::memory_order_release);
}

std::size_t TBufferRing::QueuedBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (std::size_t k = 0; k < queued_; ++k)
        n += length_[static_cast<std::size_t>(queue_[(head_ + k) % queue_.size()])];
    // The offset belongs to the head entry alone and is 0 when nothing is queued, so this cannot
    // go below zero.
    return n - readOffset_;
}

}  // namespace brisko
