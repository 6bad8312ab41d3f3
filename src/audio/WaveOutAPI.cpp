/*
 * Plays the module through an audio device and reports which place is being heard. The main thread
 * starts, pauses and closes; the render thread waits for deviceEvent_, fills the buffers the
 * device has finished with and ticks the playback under moduleLock_. For each sample the place it
 * belongs to is kept in a history ring, where the reporter thread looks up the device position and
 * posts redraw events to the main thread's queue. fillLock_ covers the filling and is held by the
 * main thread during a pause. Where both are needed, fillLock_ is taken before deviceLock_; the
 * reverse order could deadlock.
 */
#include "audio/WaveOutAPI.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "model/notetables.h"

namespace brisko {

using std::chrono::milliseconds;

// Only the lower bound of the device number is checked here; a number too high is left to the
// device's Open.
TAudioSettings NormalizeAudioSettings(TAudioSettings s) {
    s.BufLenMs = std::clamp(s.BufLenMs, 5, 2000);
    s.NumberOfBuffers = std::clamp(s.NumberOfBuffers, 2, 10);
    if (s.Device < DefaultAudioDevice) s.Device = DefaultAudioDevice;
    return s;
}

// The product is formed in 64 bits. 25 ms at 48000 Hz gives 1200 frames.
int SamplesPerBuffer(int bufLenMs, int sampleRate) {
    return static_cast<int>(RoundHalfEvenDiv(int64_t{bufLenMs} * sampleRate, 1000));
}

uint32_t PackPlace(const TPlayingPlace& p) {
    return (static_cast<uint32_t>(p.Position) & 0x1FFu) | ((static_cast<uint32_t>(p.Pattern) & 0xFFu) << 9) |
           ((static_cast<uint32_t>(p.Line) & 0x1FFu) << 17);
}

TPlayingPlace UnpackPlace(uint32_t v) {
    TPlayingPlace p;
    p.Position = static_cast<int>(v & 0x1FFu);
    p.Pattern = static_cast<int>((v >> 9) & 0xFFu);
    p.Line = static_cast<int>((v >> 17) & 0x1FFu);
    if (p.Pattern == 0xFF) p.Pattern = -1;
    if (p.Line == 0x1FF) p.Line = -1;
    return p;
}

uint32_t PackPlace(const TChipPlayer& cp) {
    return PackPlace(TPlayingPlace{cp.CurrentPosition, cp.CurrentPattern, cp.PlayingLine()});
}

// ---- events

void TWaveOutEvents::Post(const TWaveOutEvent& e) {
    // The handler is copied under the lock but called after it, so it may use this queue itself
    // without deadlocking.
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        auto queued = e.Message == TWaveOutMessage::RedrawTracks
                          ? std::find_if(queue_.begin(), queue_.end(),
                                         [](const TWaveOutEvent& q) { return q.Message == TWaveOutMessage::RedrawTracks; })
                          : queue_.end();
        // At most one redraw is queued: a newer one overwrites it in its place, so a slow receiver
        // gets the latest place and no backlog.
        if (queued != queue_.end())
            *queued = e;
        else
            queue_.push_back(e);
        wake = wake_;
    }
    posted_.notify_all();
    if (wake) wake();
}

// Never waits for an event; e is left unchanged when the queue is empty.
bool TWaveOutEvents::Poll(TWaveOutEvent& e) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    e = queue_.front();
    queue_.pop_front();
    return true;
}

bool TWaveOutEvents::WaitFor(TWaveOutEvent& e, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting too, so an event posted earlier returns at once, and
    // a spurious wake-up is not taken for an event.
    if (!posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return false;
    e = queue_.front();
    queue_.pop_front();
    return true;
}

// Removes the oldest match only and reports whether there was one; the other events keep their
// order.
bool TWaveOutEvents::Take(TWaveOutMessage m) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [m](const TWaveOutEvent& q) { return q.Message == m; });
    if (it == queue_.end()) return false;
    queue_.erase(it);
    return true;
}

void TWaveOutEvents::RemoveAll(TWaveOutMessage m) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [m](const TWaveOutEvent& q) { return q.Message == m; });
}

std::size_t TWaveOutEvents::Size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// An empty function turns waking off. A Post already under way may still call the old handler from
// its copy.
void TWaveOutEvents::SetWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// The signal stays set until a WaitFor takes it, so one given before the wait is not lost; several
// in a row count as one.
void TAutoEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cv_.notify_one();
}

bool TAutoEvent::WaitFor(milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const bool got = cv_.wait_for(lock, timeout, [this] { return set_; });
    // Cleared under the same lock as the test, on a timeout too, so one signal releases one wait.
    set_ = false;
    return got;
}

// ---- control (main thread)

TWaveOut::TWaveOut(TAudioDevice& device) : device_(&device) {
    // PackPlace cannot produce this value, as its top bits are zero, so the first real place
    // differs and is reported.
    for (auto& s : shown_) s.store(~0u);
}

// The threads must be joined before the members go: destroying a joinable std::thread ends the
// program.
TWaveOut::~TWaveOut() { StopWaveOut(); }

void TWaveOut::SetDevice(TAudioDevice& device) {
    // The render thread and the reporter use device_, so both have to be gone before the pointer
    // changes.
    if (renderRunning_ || render_.joinable() || device_->IsOpen()) CloseWaveOut();
    device_ = &device;
}

// Returns an empty string on success and also when there is nothing to play. When the device
// cannot be opened the result is a general message, and the cause is in lastDeviceError_.
std::string TWaveOut::StartWaveOut() {
    if (renderRunning_ && playing_) return {};
    // A playback that ended by itself and was not closed yet: close it, and
    // drop its finalize message, which must not close the new one.
    if (render_.joinable() || reporter_.joinable() || device_->IsOpen()) {
        CloseWaveOut();
        events_.Take(TWaveOutMessage::FinalizeWaveOut);
    }
    ReleasePauseHold();
    paused_ = false;
    const int chips = playback_.ChipCount();
    if (chips == 0) return {};
    lastDeviceError_.clear();
    settingsChanged_ = false;
    Settings = NormalizeAudioSettings(Settings);

    // A fresh synthesizer at the module's clock and tick rate.
    TSynthSettings s = synth_.Settings();
    // The first chip's module sets the clock and tick rate for both chips.
    const TModule* m = playback_.ModuleOf(1);
    s.ChipFreq = m->ChipFreq;
    s.IntFreq = m->IntFreq;
    s.NumChips = chips;
    synth_.Configure(s);
    // Read back after Configure, so that the device is opened with the format the synthesizer
    // really produces.
    const TSynthSettings& set = synth_.Settings();
    format_ = {set.SampleRate, set.Channels, set.SampleBits};
    bufLenMs_ = Settings.BufLenMs;
    samplesPerBuffer_ = std::max(1, SamplesPerBuffer(bufLenMs_, format_.SampleRate));

    // Twice what the device can have queued: 1200 samples in 3 buffers need 7200 entries. Each
    // entry has two words, one per chip, hence the second doubling below.
    historySize_ = 2 * static_cast<std::size_t>(samplesPerBuffer_) * static_cast<std::size_t>(Settings.NumberOfBuffers);
    history_ = std::make_unique<std::atomic<uint32_t>[]>(2 * historySize_);
    synthesized_ = 0;
    placeNow_ = {};
    for (auto& v : shown_) v.store(~0u);
    nextBuffer_ = 0;
    lineAudition_ = playback_.Mode == TPlayMode::Line;
    allFinished_ = playback_.AllFinished();

    {
        // A flag left over from the last stop would end the new reporter at once.
        std::lock_guard lock(reporterMutex_);
        reporterStop_ = false;
    }
    reporter_ = std::thread(&TWaveOut::ReporterThread, this);
    try {
        std::lock_guard lock(deviceLock_);
        device_->Open(Settings.Device, format_, Settings.NumberOfBuffers,
                      static_cast<std::size_t>(samplesPerBuffer_) * static_cast<std::size_t>(format_.BlockAlign()),
                      [this] { deviceEvent_.Set(); });
    } catch (const std::exception& e) {
        lastDeviceError_ = e.what();
        {
            // The lock taken in the try block was released by the exception, so it can be taken
            // again here.
            std::lock_guard lock(deviceLock_);
            if (device_->IsOpen()) {
                try {
                    device_->Close();
                } catch (const EMultiMediaError&) {
                }
            }
        }
        StopReporter();
        events_.Post({TWaveOutMessage::PlayingOff});
        return CantPlayMessage;
    }
    playing_ = true;
    paused_ = false;
    // Set before the thread exists: a very short playback could otherwise clear the flag first and
    // have it set again afterwards.
    renderRunning_ = true;
    render_ = std::thread(&TWaveOut::RenderThread, this);
    return {};
}

// Ends the playback at once and closes the device, whether it is running, paused or already over.
std::string TWaveOut::StopWaveOut() {
    playing_ = false;
    if (render_.joinable()) {
        // Pausing resets the device (nothing queued is played); resuming
        // wakes the render thread, which then sees that playing is off.
        PauseWaveOut();
        ResumeWaveOut();
        render_.join();
        // The thread posts this message before it ends, so after the join it is surely queued;
        // this call does the closing itself.
        events_.Take(TWaveOutMessage::FinalizeWaveOut);
    }
    return CloseWaveOut();
}

void TWaveOut::PauseWaveOut() {
    if (paused_) return;
    // Set before the lock is requested: FillBuffers sees it between two buffers and returns, so
    // the wait is at most about one buffer's filling.
    paused_ = true;
    // Held until the playback is resumed or closed, which keeps the render thread out of the
    // synthesizer. It must be released by the thread that paused.
    pauseHold_ = std::unique_lock(fillLock_);
    playback_.SetLineHold(false);
    {
        std::lock_guard lock(deviceLock_);
        if (device_->IsOpen()) device_->Reset();
    }
    // The reset also restarts the device's position, so both counts begin again together.
    synthesized_ = 0;
    WaitAllDone();
}

// The state is refreshed while fillLock_ is still held. paused_ must fall before the lock is
// released, or the render thread could come in, fill nothing and wait again.
void TWaveOut::ResumeWaveOut() {
    if (!paused_) return;
    FitSynthToPlayingSet();
    lineAudition_ = playback_.Mode == TPlayMode::Line;
    allFinished_ = playback_.AllFinished();
    deviceEvent_.Set();
    paused_ = false;
    ReleasePauseHold();
}

std::string TWaveOut::CloseWaveOut() {
    // The order matters: first the threads that write to the device and read its position end,
    // then leftover redraws are dropped, and only then is the device closed.
    JoinRender();
    StopReporter();
    events_.RemoveAll(TWaveOutMessage::RedrawTracks);
    std::string error;
    {
        std::lock_guard lock(deviceLock_);
        if (device_->IsOpen()) {
            try {
                device_->Reset();
                device_->Close();
            } catch (const EMultiMediaError& e) {
                error = e.what();
                lastDeviceError_ = error;
            }
        }
    }
    // Set by the render thread after a device error; it takes precedence over an error from
    // closing.
    if (settingsChanged_) error = DeviceSettingsChangedMessage;
    playing_ = false;
    paused_ = false;
    settingsChanged_ = false;
    ReleasePauseHold();
    playback_.SetLineHold(false);
    return error;
}

void TWaveOut::JoinRender() {
    if (!render_.joinable()) return;
    // The thread may be waiting for fillLock_ or for the event. Both are released, as the join
    // would otherwise never return during a pause.
    if (renderRunning_) {
        playing_ = false;
        paused_ = false;
        ReleasePauseHold();
        deviceEvent_.Set();
    }
    render_.join();
}

void TWaveOut::ReleasePauseHold() {
    if (pauseHold_.owns_lock()) pauseHold_.unlock();
}

void TWaveOut::WaitAllDone() {
    // A reset marks every buffer done at once; the bound only guards
    // against a device that does not.
    for (int n = 0; n < 2000 && !device_->AllDone(); ++n) std::this_thread::sleep_for(milliseconds(1));
}

void TWaveOut::FitSynthToPlayingSet() {
    // A restart while paused may have changed the number of chips.
    const int chips = std::max(1, playback_.ChipCount());
    // Runs under fillLock_, since the render thread uses the same synthesizer.
    if (synth_.Settings().NumChips == chips) return;
    TSynthSettings s = synth_.Settings();
    s.NumChips = chips;
    synth_.Configure(s);
}

// Read once when the render thread starts, so a change counts from the next start.
void TWaveOut::SetPriority(int priorityClass) { priorityClass_ = priorityClass; }

void TWaveOut::ApplyPriority() {
    // Nice values are per thread on Linux: this raises the render thread
    // only, and quietly stays normal without the privilege.
    if (priorityClass_ == 128) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

// ---- render thread

void TWaveOut::RenderThread() {
    ApplyPriority();
    std::unique_lock fill(fillLock_, std::defer_lock);
    // Set when a whole buffer length passes without a signal; the next round then asks the device
    // whether it still works, and an exception from that ends the playback.
    bool checkDevice = false;
    try {
        for (;;) {
            fill.lock();
            if (checkDevice && !paused_) {
                std::lock_guard lock(deviceLock_);
                device_->Check();
            }
            checkDevice = false;
            if (!allFinished_) FillBuffers();
            // The song is over and heard to the end.
            if (allFinished_ && !paused_ && device_->AllDone()) break;
            // Not held while waiting, so that a pause can get the lock.
            fill.unlock();
            if (!playing_) break;
            if (!deviceEvent_.WaitFor(milliseconds(bufLenMs_))) checkDevice = true;
            if (!playing_) break;
        }
    } catch (const EMultiMediaError& e) {
        playing_ = false;
        settingsChanged_ = true;
        // Given up before deviceLock_ is taken, so a main thread waiting to pause can go on.
        if (fill.owns_lock()) fill.unlock();
        std::lock_guard lock(deviceLock_);
        lastDeviceError_ = e.what();
        try {
            device_->Close();
        } catch (const EMultiMediaError&) {
        }
    }
    if (fill.owns_lock()) fill.unlock();
    // Posted before the flag falls, so that whoever sees neither playing nor
    // a running thread finds the message queued.
    events_.Post({TWaveOutMessage::FinalizeWaveOut});
    renderRunning_ = false;
}

void TWaveOut::FillBuffers() {
    // -1 means no change. The exchange takes and clears the value in one step, so a volume set
    // meanwhile is not lost. Buffers already queued keep the old volume.
    if (const int v = pendingVolume_.exchange(-1); v >= 0) synth_.SetGlobalVolume(v);
    const int n = device_->BufferCount();
    const std::size_t bytesPerFrame = static_cast<std::size_t>(format_.BlockAlign());
    for (int k = 0; k < n; ++k) {
        if (paused_ || !playing_) return;
        const int i = nextBuffer_;
        // Buffers are written in ring order, so if this one is still in use, the later ones are
        // too.
        if (!device_->Done(i)) return;
        const std::size_t frames = FillBuffer(device_->Buffer(i), static_cast<std::size_t>(samplesPerBuffer_));
        if (frames == 0) return;
        {
            std::lock_guard lock(deviceLock_);
            // The last buffer of a song may be short; only the frames produced are written.
            device_->Write(i, frames * bytesPerFrame);
        }
        nextBuffer_ = (i + 1) % n;
    }
}

struct TWaveOut::TFillContext {
    TWaveOut* Self;
    bool Started;  // an interrupt began in this Render call (or it continues one)
    bool Ended;    // every chip has finished
};

// The synthesizer asks for the next interrupt. Each Render call takes at
// most one, so that the samples it returns belong to one place.
bool TWaveOut::OnInterrupt(void* context) {
    auto& c = *static_cast<TFillContext*>(context);
    // Refusing ends the Render call early. FillBuffer tells this from the end of the song by
    // Ended.
    if (c.Started) return false;
    c.Started = true;
    if (!c.Self->StartInterrupt()) {
        c.Ended = true;
        return false;
    }
    return true;
}

std::size_t TWaveOut::FillBuffer(uint8_t* out, std::size_t frames) {
    const std::size_t bytesPerFrame = synth_.BytesPerFrame();
    std::size_t produced = 0;
    while (produced < frames) {
        // An interrupt left unfinished by the previous buffer is finished
        // first, then the next begins (the pending frame of a seek, or a tick).
        TFillContext c{this, synth_.InInterrupt(), false};
        // With 960 samples per tick and buffers of 1200, the first buffer takes 960 + 240 samples
        // and the next one 720 + 480.
        const std::size_t n = synth_.Render(out + produced * bytesPerFrame, frames - produced, &OnInterrupt, &c);
        // Must come before the next interrupt, which overwrites placeNow_.
        RecordHistory(n);
        produced += n;
        if (c.Ended || n == 0) break;
    }
    return produced;
}

bool TWaveOut::StartInterrupt() {
    std::lock_guard lock(moduleLock_);
    // A pending frame is already computed, so it is played without a tick; ticking here would skip
    // it.
    if (playback_.FramePending) {
        playback_.FramePending = false;
    } else if (!playback_.Tick()) {
        allFinished_ = true;
        return false;
    }
    TPlayer& player = playback_.Player();
    const int chips = playback_.ChipCount();
    for (int chip = 1; chip <= 2; ++chip) {
        if (chip > chips) {
            // A constant place for an absent chip, so that it never causes a redraw by itself.
            placeNow_[static_cast<std::size_t>(chip - 1)] = 0;
            continue;
        }
        TChipPlayer& cp = player.Chip(chip);
        placeNow_[static_cast<std::size_t>(chip - 1)] = PackPlace(cp);
        synth_.LoadRegisters(chip - 1, cp.Regs);
    }
    return true;
}

void TWaveOut::RecordHistory(std::size_t samples) {
    const uint64_t at = synthesized_.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < samples; ++k) {
        const std::size_t e = static_cast<std::size_t>((at + k) % historySize_) * 2;
        history_[e].store(placeNow_[0], std::memory_order_relaxed);
        history_[e + 1].store(placeNow_[1], std::memory_order_relaxed);
    }
    // Published after the entries: a reader that loads the count with acquire also sees the places
    // stored before it.
    synthesized_.store(at + samples, std::memory_order_release);
}

// ---- position reporter

uint32_t TWaveOut::HistoryAt(uint64_t sample, int chip) const {
    if (!history_ || historySize_ == 0) return 0;
    const std::size_t e = static_cast<std::size_t>(sample % historySize_) * 2 + (chip == 2 ? 1 : 0);
    return history_[e].load(std::memory_order_relaxed);
}

std::array<uint32_t, 2> TWaveOut::AudiblePlaces() const {
    const uint64_t count = synthesized_.load(std::memory_order_acquire);
    if (count == 0) return {HistoryAt(0, 1), HistoryAt(0, 2)};
    uint64_t at = device_->Position();
    // The device cannot be ahead of what was written, nor behind by more
    // than the ring; a pause may just have restarted both counts.
    if (at >= count) at = count - 1;
    // Older entries have been overwritten: with 9000 samples made and a ring of 7200, position 100
    // becomes 1800.
    if (count - at > historySize_) at = count - historySize_;
    return {HistoryAt(at, 1), HistoryAt(at, 2)};
}

void TWaveOut::ReportPosition() {
    // Right after a pause nothing has been synthesized yet, and the place last shown stays.
    if (synthesized_.load(std::memory_order_acquire) == 0) return;
    const std::array<uint32_t, 2> now = AudiblePlaces();
    // Many samples share one place, so an event is posted only when either chip's place changes.
    if (now[0] == shown_[0].load() && now[1] == shown_[1].load()) return;
    shown_[0].store(now[0]);
    shown_[1].store(now[1]);
    events_.Post({TWaveOutMessage::RedrawTracks, now[0], now[1]});
}

void TWaveOut::ReporterThread() {
    std::unique_lock lock(reporterMutex_);
    milliseconds interval(2);
    while (!reporterWake_.wait_for(lock, interval, [this] { return reporterStop_; })) {
        if (paused_) {
            interval = milliseconds(2);
        } else if (playing_ && renderRunning_ && !lineAudition_) {
            // Released while reporting, so that StopReporter can set its flag and the wake handler
            // does not run under this lock.
            lock.unlock();
            ReportPosition();
            lock.lock();
            interval = milliseconds(2);
        } else {
            interval = milliseconds(20);
        }
    }
}

void TWaveOut::StopReporter() {
    if (!reporter_.joinable()) return;
    {
        std::lock_guard lock(reporterMutex_);
        // Changed under the mutex, so the notification cannot fall between the reporter's test and
        // its wait.
        reporterStop_ = true;
    }
    reporterWake_.notify_all();
    reporter_.join();
}

}  // namespace brisko
