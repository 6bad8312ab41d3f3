#pragma once
// Real-time playback: a render thread keeps the device's ring of buffers
// filled by running the playback (interpreter and synthesizer) tick by tick,
// and a reporter thread follows the device's play position through the
// playing-position history, so that the editor shows the line being heard
// rather than the one being rendered, up to the whole ring ahead.
//
// Threads and locks:
// - The fill lock is held by the render thread while it fills buffers. The
//   main thread pauses by taking it (PauseWaveOut), which waits until the
//   render thread is between fills; only then may it touch the playback or
//   the synthesizer (seeks, restarts, settings), and it resumes afterwards.
// - The device lock serialises the device calls made on both threads.
// - The module lock (LockModules) makes module edits safe while they play;
//   see there.
// - The render and reporter threads reach the program only through the
//   event queue (Events): redraw the playing line, playing off, finalize.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/device.h"
#include "chip/synth.h"
#include "engine/playback.h"

namespace brisko {

inline constexpr const char* CantPlayMessage =
    "Can't play: audio device is busy or not available. Check sound settings.";
inline constexpr const char* DeviceSettingsChangedMessage =
    "Audio device settings were changed. Check audio options and try again.";

// Output device, buffer length (5..2000 ms) and count (2..10); the format
// (rate, bits, channels) is the synthesizer's.
struct TAudioSettings {
    int Device = DefaultAudioDevice;
    int BufLenMs = 100;
    int NumberOfBuffers = 3;
};
TAudioSettings NormalizeAudioSettings(TAudioSettings s);

// Samples per buffer: BufLen_ms x rate / 1000, rounded.
int SamplesPerBuffer(int bufLenMs, int sampleRate);

// A chip's place packed into one word: bits 0-8 the position, 9-16 the
// pattern, 17-25 the line being played.
struct TPlayingPlace {
    int Position = 0;
    int Pattern = 0;  // -1: the test line
    int Line = 0;     // -1: nothing decoded yet
    friend bool operator==(const TPlayingPlace&, const TPlayingPlace&) = default;
};
uint32_t PackPlace(const TPlayingPlace& p);
TPlayingPlace UnpackPlace(uint32_t packed);
uint32_t PackPlace(const TChipPlayer& cp);

enum class TWaveOutMessage : int {
    RedrawTracks = 0x0401,     // the audible place changed: Place1, Place2
    PlayingOff = 0x0402,       // the device could not be opened
    FinalizeWaveOut = 0x0403,  // the render thread has ended: call CloseWaveOut
};

struct TWaveOutEvent {
    TWaveOutMessage Message = TWaveOutMessage::RedrawTracks;
    uint32_t Place1 = 0;
    uint32_t Place2 = 0;
};

// The queue through which the output threads talk to the program's main
// thread. Posting never blocks for long; a redraw still queued is replaced
// by the newer one, so a busy main thread sees only the latest place.
class TWaveOutEvents {
public:
    void Post(const TWaveOutEvent& e);
    bool Poll(TWaveOutEvent& e);
    bool WaitFor(TWaveOutEvent& e, std::chrono::milliseconds timeout);
    // Removes the first event of that kind; false when there was none.
    bool Take(TWaveOutMessage m);
    void RemoveAll(TWaveOutMessage m);
    std::size_t Size() const;
    // Called on the posting thread after each post, e.g. to wake an event
    // loop. Must be quick and must not call back into the output.
    void SetWakeHandler(std::function<void()> wake);

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<TWaveOutEvent> queue_;
    std::function<void()> wake_;
};

// An automatic-reset event: Set wakes one wait, or the next one.
class TAutoEvent {
public:
    void Set();
    // True when set (and then cleared), false on timeout.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

class TWaveOut {
public:
    explicit TWaveOut(TAudioDevice& device);
    ~TWaveOut();
    TWaveOut(const TWaveOut&) = delete;
    TWaveOut& operator=(const TWaveOut&) = delete;

    // The device, settings, playback and synthesizer belong to the main
    // thread while the output is stopped or paused, and to the render
    // thread otherwise.
    void SetDevice(TAudioDevice& device);
    TAudioDevice& Device() { return *device_; }
    TAudioSettings Settings;
    TPlayback& Playback() { return playback_; }
    TSynthesizer& Synth() { return synth_; }

    // Opens the device and starts the render and reporter threads for the
    // playing set already set up in Playback(); the synthesizer takes the
    // clock and tick rate of chip 1's module and is reset. Nothing while the
    // render thread plays. On failure posts PlayingOff and returns
    // CantPlayMessage (LastDeviceError holds the device's text); "" on
    // success.
    std::string StartWaveOut();
    // Stops at once (what is queued is not played), waits for the render
    // thread and closes; returns CloseWaveOut's message.
    std::string StopWaveOut();
    // Takes the fill lock (waiting while a fill runs), resets the device and
    // restarts the history. The device stays open.
    void PauseWaveOut();
    void ResumeWaveOut();
    // Waits for the render thread (stopping it when it still plays), ends
    // the reporter, closes the device. Returns "" or the message to show:
    // DeviceSettingsChangedMessage after the device failed during playback,
    // else the device's error text. Safe to call at any time.
    std::string CloseWaveOut();

    // Process priority: 0 or 32 normal, 128 high (best effort: raising the
    // priority needs privileges the program may not have).
    void SetPriority(int priorityClass);

    bool IsPlaying() const { return playing_.load(); }
    bool IsPaused() const { return paused_.load(); }
    // Falls just after the finalize message is posted.
    bool RenderThreadRunning() const { return renderRunning_.load(); }
    bool AllChipsFinished() const { return allFinished_.load(); }
    // The device's own text of the last failure; read it when StartWaveOut
    // or CloseWaveOut has returned (the render thread sets it on a failure).
    const std::string& LastDeviceError() const { return lastDeviceError_; }

    // The module lock. The render thread holds it for each player tick (the
    // tick driver of every chip of the playing set), and nowhere else; code
    // that changes a module of the playing set while the output runs makes
    // each whole edit under it:
    //
    //     { auto lock = waveOut.LockModules(); EnsurePattern(m, n); m.Positions.Value[p] = n; }
    //
    // so an edit is heard from the next tick on, and a tick never sees half
    // of one: a sample's new length without its new ticks, a position naming
    // a pattern not yet made, a slot freed while it is read. The interpreter
    // keeps no pointer into module data from one tick to the next (it finds
    // patterns, samples and ornaments by number on every tick), so whole
    // blocks may be replaced between ticks. Reading a module needs the lock
    // only for the running channel state, which the render thread writes.
    // The lock is held for microseconds; sound is synthesized outside it.
    // Order: the fill lock (pausing) before this one, never the reverse.
    [[nodiscard]] std::unique_lock<std::mutex> LockModules() { return std::unique_lock(moduleLock_); }

    // The volume control: any thread, applied from the next buffer.
    void SetGlobalVolume(int volume) { pendingVolume_.store(volume); }

    TWaveOutEvents& Events() { return events_; }

    // The playing-position history: the packed place of chip 1 or 2 for
    // each sample synthesized since the start or the last pause.
    uint64_t SamplesSynthesized() const { return synthesized_.load(std::memory_order_acquire); }
    uint32_t HistoryAt(uint64_t sample, int chip) const;
    // The places at the device's play position.
    std::array<uint32_t, 2> AudiblePlaces() const;
    // What the program shows for chip 1 or 2; the reporter posts a redraw
    // when the audible place differs. It records what it posts itself.
    void SetShownPlace(int chip, uint32_t packed) { shown_[chip == 2 ? 1 : 0].store(packed); }
    // One step of the position reporter (its thread runs this every 2 ms).
    void ReportPosition();

private:
    struct TFillContext;
    static bool OnInterrupt(void* context);

    void RenderThread();
    void ReporterThread();
    void StopReporter();
    void FillBuffers();
    std::size_t FillBuffer(uint8_t* out, std::size_t frames);
    bool StartInterrupt();
    void RecordHistory(std::size_t samples);
    void JoinRender();
    void ReleasePauseHold();
    void WaitAllDone();
    void FitSynthToPlayingSet();
    void ApplyPriority();

    TAudioDevice* device_;
    TPlayback playback_;
    TSynthesizer synth_;
    TWaveOutEvents events_;

    std::thread render_;
    std::thread reporter_;
    std::mutex fillLock_;
    std::unique_lock<std::mutex> pauseHold_;  // the main thread's hold while paused
    std::mutex deviceLock_;
    std::mutex moduleLock_;
    TAutoEvent deviceEvent_;
    std::mutex reporterMutex_;
    std::condition_variable reporterWake_;
    bool reporterStop_ = false;

    std::atomic<bool> playing_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> renderRunning_{false};
    std::atomic<bool> allFinished_{false};
    std::atomic<bool> settingsChanged_{false};
    std::atomic<bool> lineAudition_{false};
    std::atomic<int> pendingVolume_{-1};
    std::atomic<int> priorityClass_{32};
    std::string lastDeviceError_;

    // Format of the open device.
    TPcmFormat format_;
    int samplesPerBuffer_ = 0;
    int bufLenMs_ = 100;
    int nextBuffer_ = 0;  // render thread: the next buffer in ring order

    // History: two words (chip 1, chip 2) per entry.
    std::unique_ptr<std::atomic<uint32_t>[]> history_;
    std::size_t historySize_ = 0;  // entries
    std::atomic<uint64_t> synthesized_{0};
    std::array<uint32_t, 2> placeNow_{};  // render thread: the places of the interrupt being synthesized
    std::array<std::atomic<uint32_t>, 2> shown_{};
};

}  // namespace brisko
