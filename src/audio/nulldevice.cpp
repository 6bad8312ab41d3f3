/*
 * Simulates an output that uses up queued audio without sounding it. Write puts buffers into the
 * ring and Advance takes them out, calling the notify callback when any were finished. With the
 * real-time clock a thread started by Open calls Advance as time passes; with the manual clock the
 * caller does. Close ends that thread before it empties the ring, after which the device can be
 * opened again.
 */
#include <algorithm>
#include <chrono>

#include "audio/device.h"

namespace brisko {

TNullDevice::TNullDevice(TClock clock) : clock_(clock) {}

// Closing joins the clock thread, since destroying a thread object that is still joinable would
// end the program.
TNullDevice::~TNullDevice() {
    try {
        Close();
    } catch (const EMultiMediaError&) {
    }
}

void TNullDevice::Open(int, const TPcmFormat& format, int buffers, std::size_t bufferBytes, TNotify notify) {
    if (open_) throw EMultiMediaError("The device is already open.");
    {
        std::lock_guard lock(controlMutex_);
        if (!failOpen_.empty()) {
            const std::string text = std::move(failOpen_);
            // A moved-from string has no guaranteed content, so it is cleared to make the failure
            // happen once only.
            failOpen_.clear();
            throw EMultiMediaError(text);
        }
    }
    if (format.BlockAlign() <= 0 || format.SampleRate <= 0 || buffers <= 0 || bufferBytes == 0)
        throw EMultiMediaError("The format is not supported.");
    format_ = format;
    notify_ = std::move(notify);
    ring_.Allocate(buffers, bufferBytes, static_cast<std::size_t>(format.BlockAlign()));
    // Must be set before the clock thread starts, as Advance plays nothing while the device is not
    // open.
    open_ = true;
    ++openCount_;
    if (clock_ == TClock::RealTime) {
        {
            std::lock_guard lock(clockMutex_);
            // Close leaves this true, and a thread started after a reopen would end at its first
            // wait.
            clockStop_ = false;
        }
        clockThread_ = std::thread([this] { ClockThread(); });
    }
    // As a real device does once it is open.
    if (notify_) notify_();
}

void TNullDevice::Write(int i, std::size_t bytes) {
    if (writesFail_) {
        std::lock_guard lock(controlMutex_);
        throw EMultiMediaError(failWrites_);
    }
    if (!open_) throw EMultiMediaError("The device is not open.");
    if (!ring_.Queue(i, bytes)) throw EMultiMediaError("The buffer is still playing.");
    ++writeCount_;
}

void TNullDevice::Reset() {
    ring_.Reset();
    ++resetCount_;
}

void TNullDevice::Check() {
    if (writesFail_) {
        std::lock_guard lock(controlMutex_);
        throw EMultiMediaError(failWrites_);
    }
}

void TNullDevice::Close() {
    if (clockThread_.joinable()) {
        {
            std::lock_guard lock(clockMutex_);
            clockStop_ = true;
        }
        clockWake_.notify_all();
        // Joined with the clock mutex released, because the thread must take it again to leave its
        // wait.
        clockThread_.join();
    }
    ring_.Reset();
    open_ = false;
}

std::vector<TAudioDeviceInfo> TNullDevice::Devices() { return {{0, "Null output (plays nothing)", true}}; }

std::size_t TNullDevice::Advance(std::size_t frames, std::vector<uint8_t>* sink) {
    if (!open_ || frames == 0) return 0;
    const std::size_t align = static_cast<std::size_t>(format_.BlockAlign());
    int finished = 0;
    std::size_t taken = 0;
    if (sink) {
        const std::size_t at = sink->size();
        // Grown to the full request and cut back to what came: 48 frames of 4 bytes add 192 bytes,
        // and if only 100 were queued, 100 remain and 25 is returned.
        sink->resize(at + frames * align);
        taken = ring_.Pull(sink->data() + at, frames * align, finished);
        sink->resize(at + taken);
    } else {
        taken = ring_.Pull(nullptr, frames * align, finished);
    }
    // One call covers the whole step, however many buffers it finished.
    if (finished > 0 && notify_) notify_();
    return taken / align;
}

void TNullDevice::FailNextOpen(std::string text) {
    std::lock_guard lock(controlMutex_);
    failOpen_ = text.empty() ? std::string("The device is busy.") : std::move(text);
}

void TNullDevice::FailWrites(std::string text) {
    std::lock_guard lock(controlMutex_);
    failWrites_ = text.empty() ? std::string("The device was removed.") : std::move(text);
    // Set after the text, so a Write or Check that sees the flag finds the message ready.
    writesFail_ = true;
}

std::size_t TNullDevice::QueuedFrames() const {
    return ring_.QueuedBytes() / static_cast<std::size_t>(std::max(format_.BlockAlign(), 1));
}

// Plays in real time: every few milliseconds the frames that fell due since
// the last step, counted from a fixed start so that rounding never drifts.
void TNullDevice::ClockThread() {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto step = milliseconds(5);
    uint64_t due = 0;
    std::unique_lock lock(clockMutex_);
    while (!clockWake_.wait_for(lock, step, [this] { return clockStop_; })) {
        const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start).count();
        // At 44100 Hz, 5 ms gives 220 frames and 10 ms gives 441, so the second step plays 221 and
        // the lost half frame is made up.
        const uint64_t now = static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(format_.SampleRate) / 1000000u;
        if (now > due) {
            // Released because Advance runs the notify callback; a stop set meanwhile is seen when
            // the wait next tests its condition.
            lock.unlock();
            Advance(static_cast<std::size_t>(now - due));
            lock.lock();
            // Moves on even when the ring held less, so time spent starved is not caught up in a
            // burst later.
            due = now;
        }
    }
}

}  // namespace brisko
