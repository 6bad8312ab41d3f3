#pragma once
// The sound-output device as real-time playback sees it: opened with a PCM
// format and a ring of equal buffers; the caller fills a buffer that is done,
// writes it, and the device plays the written buffers in order, marking each
// done again once it has been played. Two implementations: the system's
// device (PulseAudio or ALSA) and a simulated one that plays on its own clock.
//
// Thread rules: Open, Write, Reset, Check and Close are serialised by the
// caller; Done, AllDone and Position may be read from any thread at any time.
// The notify callback runs on the device's own thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brisko {

// Device failures, carrying the device's own error text.
class EMultiMediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPcmFormat {
    int SampleRate = 44100;
    int Channels = 2;
    int Bits = 16;  // 8 (unsigned), 16, 24 or 32 (signed), little-endian
    int BlockAlign() const { return Channels * (Bits / 8); }
    int ByteRate() const { return BlockAlign() * SampleRate; }
};

struct TAudioDeviceInfo {
    int Index = 0;  // the number to open it by
    std::string Name;
    bool IsDefault = false;
};

// -1: the system's default output.
inline constexpr int DefaultAudioDevice = -1;

class TAudioDevice {
public:
    using TNotify = std::function<void()>;
    virtual ~TAudioDevice() = default;

    // Opens output `device` (a TAudioDeviceInfo::Index or DefaultAudioDevice)
    // with `buffers` buffers of `bufferBytes` bytes, all done. `notify` is
    // called whenever a buffer has been played. Throws EMultiMediaError.
    virtual void Open(int device, const TPcmFormat& format, int buffers, std::size_t bufferBytes, TNotify notify) = 0;
    virtual bool IsOpen() const = 0;
    virtual int BufferCount() const = 0;
    virtual uint8_t* Buffer(int i) = 0;
    // True also for a buffer that does not exist.
    virtual bool Done(int i) const = 0;
    virtual bool AllDone() const = 0;
    // Queues the first `bytes` bytes of buffer i, which must be done.
    // Throws EMultiMediaError when the device has failed.
    virtual void Write(int i, std::size_t bytes) = 0;
    // Stops at once: drops what is queued, marks every buffer done and sets
    // the play position back to 0.
    virtual void Reset() = 0;
    // Sample frames played since Open or the last Reset.
    virtual uint64_t Position() const = 0;
    // Throws EMultiMediaError when the device has failed or stopped playing
    // while audio is queued (called between writes, so a device that dies
    // quietly cannot leave playback waiting for ever).
    virtual void Check() = 0;
    // Lets what is queued finish when it can, then closes. Throws
    // EMultiMediaError; the device is closed either way.
    virtual void Close() = 0;
    virtual std::vector<TAudioDeviceInfo> Devices() = 0;
};

// The system's output (PulseAudio when its server runs, else ALSA).
std::unique_ptr<TAudioDevice> MakeSystemAudioDevice();

// The buffer ring both implementations share. The producer fills and queues
// done buffers; the consumer (the device's thread) pulls queued bytes in the
// order they were queued and marks each buffer done when its last byte has
// been taken. One mutex guards the queue; the done marks and the position
// are atomics so that they can be polled without it.
class TBufferRing {
public:
    void Allocate(int buffers, std::size_t bytes, std::size_t blockAlign);
    int Count() const { return static_cast<int>(data_.size()); }
    std::size_t Capacity() const { return capacity_; }
    uint8_t* Data(int i) { return data_[static_cast<std::size_t>(i)].data(); }
    bool Done(int i) const {
        return i < 0 || i >= Count() || done_[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    }
    bool AllDone() const;
    // False when the buffer is not done or the length is beyond it.
    bool Queue(int i, std::size_t bytes);
    // Copies up to `bytes` queued bytes to `out` (nullptr: discards them);
    // returns the number taken and adds the buffers finished to `finished`.
    std::size_t Pull(uint8_t* out, std::size_t bytes, int& finished);
    void Reset();
    uint64_t PlayedFrames() const { return played_.load(std::memory_order_acquire); }
    std::size_t QueuedBytes() const;

private:
    std::size_t PullLocked(uint8_t* out, std::size_t bytes, int& finished);

    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> data_;
    std::vector<std::size_t> length_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::vector<int> queue_;  // circular: buffer numbers in write order
    std::size_t head_ = 0;    // first queued entry
    std::size_t queued_ = 0;  // entries queued
    std::size_t readOffset_ = 0;
    std::size_t capacity_ = 0;
    std::size_t blockAlign_ = 1;
    uint64_t playedBytes_ = 0;
    std::atomic<uint64_t> played_{0};
};

// The simulated device: plays (and discards) the written buffers on its own
// clock, either in real time on a thread of its own or, for tests, only as
// far as Advance takes it. A device starved of buffers plays nothing, so its
// position counts only what was written.
class TNullDevice final : public TAudioDevice {
public:
    enum class TClock { RealTime, Manual };
    explicit TNullDevice(TClock clock = TClock::RealTime);
    ~TNullDevice() override;

    void Open(int device, const TPcmFormat& format, int buffers, std::size_t bufferBytes, TNotify notify) override;
    bool IsOpen() const override { return open_.load(); }
    int BufferCount() const override { return ring_.Count(); }
    uint8_t* Buffer(int i) override { return ring_.Data(i); }
    bool Done(int i) const override { return ring_.Done(i); }
    bool AllDone() const override { return ring_.AllDone(); }
    void Write(int i, std::size_t bytes) override;
    void Reset() override;
    uint64_t Position() const override { return ring_.PlayedFrames(); }
    void Check() override;
    void Close() override;
    std::vector<TAudioDeviceInfo> Devices() override;

    // Manual clock: plays up to `frames` sample frames of what is queued and
    // returns how many were played. `sink`, when given, receives the bytes.
    std::size_t Advance(std::size_t frames, std::vector<uint8_t>* sink = nullptr);

    // Test controls: the next Open fails; from now on Write and Check fail.
    void FailNextOpen(std::string text);
    void FailWrites(std::string text);
    int OpenCount() const { return openCount_.load(); }
    int ResetCount() const { return resetCount_.load(); }
    int WriteCount() const { return writeCount_.load(); }
    std::size_t QueuedFrames() const;
    const TPcmFormat& Format() const { return format_; }

private:
    void ClockThread();

    TClock clock_;
    TBufferRing ring_;
    TPcmFormat format_;
    TNotify notify_;
    std::atomic<bool> open_{false};
    std::atomic<int> openCount_{0}, resetCount_{0}, writeCount_{0};
    std::mutex controlMutex_;
    std::string failOpen_, failWrites_;
    std::atomic<bool> writesFail_{false};
    // Real-time clock.
    std::thread clockThread_;
    std::mutex clockMutex_;
    std::condition_variable clockWake_;
    bool clockStop_ = false;
};

}  // namespace brisko
