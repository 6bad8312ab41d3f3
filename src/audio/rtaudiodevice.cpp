// The system's sound output through RtAudio: PulseAudio when its server
// runs, otherwise ALSA. RtAudio pulls sound on its own thread; the callback
// takes it from the buffer ring, so the ring keeps the semantics of the
// device interface (buffers played in write order, done when played).
#include <alsa/asoundlib.h>

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "audio/device.h"

namespace brisko {
namespace {

constexpr RtAudio::Api Apis[] = {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA};
constexpr unsigned DevicePeriods = 2;
// A device that takes no sound for this long (or twice the ring, when that
// is longer) while sound waits has stopped: playback ends instead of hanging.
constexpr int64_t MinStallMs = 5000;
constexpr int MaxWarningsPerSecond = 8;

bool Compiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

const char* ApiName(RtAudio::Api api) { return api == RtAudio::LINUX_PULSE ? "PulseAudio" : "ALSA"; }

// ALSA prints its own diagnostics on stderr while devices are probed; the
// failures that matter reach the user through RtAudio's messages instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsa); });
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

RtAudioFormat FormatOf(int bits) {
    switch (bits) {
        case 8: return RTAUDIO_SINT8;
        case 24: return RTAUDIO_SINT24;
        case 32: return RTAUDIO_SINT32;
        default: return RTAUDIO_SINT16;
    }
}

struct TDeviceRef {
    RtAudio::Api Api;
    unsigned Id;
    bool Default;
};

class TRtAudioDevice;

// RtAudio reports stream failures through a callback without a context
// pointer; the open devices are listed here so that the report reaches them.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::vector<TRtAudioDevice*>& Registry() {
    static std::vector<TRtAudioDevice*> devices;
    return devices;
}

class TRtAudioDevice final : public TAudioDevice {
public:
    ~TRtAudioDevice() override {
        try {
            Close();
        } catch (const EMultiMediaError&) {
        }
    }

    void Open(int device, const TPcmFormat& format, int buffers, std::size_t bufferBytes, TNotify notify) override;
    bool IsOpen() const override { return rt_ != nullptr; }
    int BufferCount() const override { return ring_.Count(); }
    uint8_t* Buffer(int i) override { return ring_.Data(i); }
    bool Done(int i) const override { return ring_.Done(i); }
    bool AllDone() const override { return ring_.AllDone(); }
    void Write(int i, std::size_t bytes) override {
        Check();
        if (!rt_) throw EMultiMediaError("The audio device is not open.");
        if (!ring_.Queue(i, bytes)) throw EMultiMediaError("The buffer is still playing.");
    }
    void Reset() override {
        ring_.Reset();
        playedSinceMs_ = NowMs();
    }
    uint64_t Position() const override {
        const uint64_t played = ring_.PlayedFrames();
        const uint64_t latency = latency_.load();
        return played > latency ? played - latency : 0;
    }
    void Check() override;
    void Close() override;
    std::vector<TAudioDeviceInfo> Devices() override;

    void Fail(const std::string& text) {
        std::lock_guard lock(failMutex_);
        if (failText_.empty()) failText_ = text.empty() ? std::string("The audio device failed.") : text;
        failed_ = true;
    }

private:
    static int Callback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* self);
    static void OnError(RtAudioError::Type type, const std::string& text);
    void Enumerate();
    void OpenListed(int device);
    void OpenOn(const TDeviceRef& ref);
    void Register(bool on);

    std::unique_ptr<RtAudio> rt_;
    std::vector<TDeviceRef> refs_;
    std::vector<TAudioDeviceInfo> infos_;
    bool enumerated_ = false;
    TBufferRing ring_;
    TPcmFormat format_;
    TNotify notify_;
    std::atomic<uint64_t> latency_{0};
    std::atomic<int64_t> lastCallbackMs_{0};
    int64_t stallLimitMs_ = MinStallMs;
    std::atomic<bool> failed_{false};
    int warnings_ = 0;             // guarded by the registry's mutex
    int64_t warningsSinceMs_ = 0;
    int64_t playedSinceMs_ = 0;    // the time play position 0 stands for
    std::mutex failMutex_;
    std::string failText_;
};

void TRtAudioDevice::Register(bool on) {
    std::lock_guard lock(RegistryMutex());
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    warnings_ = 0;
    warningsSinceMs_ = 0;
    if (on) r.push_back(this);
}

// Some sound systems report a lost connection only as a warning, repeated
// on every period: one warning (an underrun, say) is let pass, a stream of
// them fails the device.
void TRtAudioDevice::OnError(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::DEBUG_WARNING) return;
    const bool warning = type == RtAudioError::WARNING;
    const int64_t now = NowMs();
    std::lock_guard lock(RegistryMutex());
    for (TRtAudioDevice* d : Registry()) {
        if (warning) {
            if (now - d->warningsSinceMs_ > 1000) {
                d->warningsSinceMs_ = now;
                d->warnings_ = 0;
            }
            if (++d->warnings_ < MaxWarningsPerSecond) continue;
        }
        d->Fail(text);
    }
}

int TRtAudioDevice::Callback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
    auto& d = *static_cast<TRtAudioDevice*>(self);
    d.lastCallbackMs_.store(NowMs(), std::memory_order_relaxed);
    auto* dst = static_cast<uint8_t*>(out);
    const std::size_t want = std::size_t{frames} * static_cast<std::size_t>(d.format_.BlockAlign());
    int finished = 0;
    const std::size_t taken = d.ring_.Pull(dst, want, finished);
    // Our 8-bit sound is unsigned, RtAudio's signed.
    if (d.format_.Bits == 8)
        for (std::size_t k = 0; k < taken; ++k) dst[k] ^= 0x80;
    if (taken < want) std::memset(dst + taken, 0, want - taken);
    if (finished > 0 && d.notify_) d.notify_();
    return 0;
}

// Enumerating asks the sound server each time (and costs the server's
// library a little memory each time), so the list is kept until it is asked
// for again or an open fails.
void TRtAudioDevice::Enumerate() {
    SilenceAlsaOnce();
    refs_.clear();
    infos_.clear();
    for (RtAudio::Api api : Apis) {
        if (!Compiled(api)) continue;
        try {
            RtAudio rt(api);
            rt.showWarnings(false);
            const unsigned n = rt.getDeviceCount();
            for (unsigned id = 0; id < n; ++id) {
                const RtAudio::DeviceInfo info = rt.getDeviceInfo(id);
                if (!info.probed || info.outputChannels == 0) continue;
                infos_.push_back({static_cast<int>(refs_.size()), info.name + " (" + ApiName(api) + ")",
                                  info.isDefaultOutput && refs_.empty()});
                refs_.push_back({api, id, info.isDefaultOutput});
            }
        } catch (const RtAudioError&) {
        }
    }
    enumerated_ = true;
}

std::vector<TAudioDeviceInfo> TRtAudioDevice::Devices() {
    Enumerate();
    return infos_;
}

void TRtAudioDevice::OpenOn(const TDeviceRef& ref) {
    auto rt = std::make_unique<RtAudio>(ref.Api);
    rt->showWarnings(false);
    RtAudio::StreamParameters p;
    p.deviceId = ref.Id;
    p.nChannels = static_cast<unsigned>(format_.Channels);
    // A device period of about a quarter of one of our buffers keeps the
    // device's own latency well below the ring's.
    const std::size_t bufferFrames = ring_.Capacity() / static_cast<std::size_t>(format_.BlockAlign());
    unsigned frames = static_cast<unsigned>(std::clamp<std::size_t>(bufferFrames / 4, 256, 4096));
    // The device's own buffering comes on top of the ring; keep it small,
    // or the sound lags the play position by a second or more.
    RtAudio::StreamOptions options;
    options.streamName = "Brisko Tracker";
    options.flags = RTAUDIO_MINIMIZE_LATENCY;
    options.numberOfBuffers = DevicePeriods;
    Register(true);
    try {
        rt->openStream(&p, nullptr, FormatOf(format_.Bits), static_cast<unsigned>(format_.SampleRate), &frames,
                       &TRtAudioDevice::Callback, this, &options, &TRtAudioDevice::OnError);
        if (!rt->isStreamOpen()) {
            std::lock_guard lock(failMutex_);
            throw EMultiMediaError(failText_.empty() ? std::string("The audio device could not be opened.")
                                                     : failText_);
        }
        lastCallbackMs_ = NowMs();
        playedSinceMs_ = NowMs();
        rt->startStream();
        if (failed_) {
            std::lock_guard lock(failMutex_);
            throw EMultiMediaError(failText_);
        }
        // Not every sound system reports its latency: then count the periods
        // it was asked to hold.
        const long latency = rt->getStreamLatency();
        latency_ = latency > 0 ? static_cast<uint64_t>(latency) : uint64_t{DevicePeriods} * frames;
    } catch (const RtAudioError& e) {
        Register(false);
        throw EMultiMediaError(e.getMessage());
    } catch (...) {
        Register(false);
        throw;
    }
    rt_ = std::move(rt);
}

void TRtAudioDevice::Open(int device, const TPcmFormat& format, int buffers, std::size_t bufferBytes,
                          TNotify notify) {
    if (rt_) throw EMultiMediaError("The audio device is already open.");
    format_ = format;
    notify_ = std::move(notify);
    ring_.Allocate(buffers, bufferBytes, static_cast<std::size_t>(format.BlockAlign()));
    {
        std::lock_guard lock(failMutex_);
        failText_.clear();
        failed_ = false;
    }
    const int64_t ringMs = format.ByteRate() > 0 ? static_cast<int64_t>(bufferBytes) * buffers * 1000 / format.ByteRate() : 0;
    stallLimitMs_ = std::max<int64_t>(MinStallMs, 2 * ringMs);

    if (!enumerated_) Enumerate();
    try {
        OpenListed(device);
    } catch (const EMultiMediaError&) {
        enumerated_ = false;  // devices may have come or gone
        throw;
    }
    if (notify_) notify_();
}

void TRtAudioDevice::OpenListed(int device) {
    if (device >= 0) {
        if (device >= static_cast<int>(refs_.size()))
            throw EMultiMediaError("There is no audio output device " + std::to_string(device) + ".");
        OpenOn(refs_[static_cast<std::size_t>(device)]);
        return;
    }
    // The default: the default output of the first sound system that opens.
    std::string errors;
    for (RtAudio::Api api : Apis) {
        const TDeviceRef* pick = nullptr;
        for (const TDeviceRef& r : refs_)
            if (r.Api == api && (!pick || (r.Default && !pick->Default))) pick = &r;
        if (!pick) continue;
        try {
            OpenOn(*pick);
            return;
        } catch (const EMultiMediaError& e) {
            {
                std::lock_guard lock(failMutex_);
                failText_.clear();
                failed_ = false;
            }
            if (!errors.empty()) errors += "; ";
            errors += std::string(ApiName(api)) + ": " + e.what();
        }
    }
    throw EMultiMediaError(errors.empty() ? std::string("No audio output device was found.") : errors);
}

void TRtAudioDevice::Check() {
    if (failed_) {
        std::lock_guard lock(failMutex_);
        throw EMultiMediaError(failText_);
    }
    if (!rt_) return;
    // A device that takes nothing for long while sound waits has stopped;
    // one that takes sound much faster than it can play it has too (it is
    // throwing the sound away).
    const int64_t now = NowMs();
    const bool stalled = ring_.QueuedBytes() > 0 && now - lastCallbackMs_.load() > stallLimitMs_;
    const uint64_t playable = static_cast<uint64_t>(std::max<int64_t>(now - playedSinceMs_ + 1000, 0)) *
                                  static_cast<uint64_t>(format_.SampleRate) / 1000 +
                              2 * static_cast<uint64_t>(ring_.Count()) * ring_.Capacity() /
                                  static_cast<uint64_t>(format_.BlockAlign());
    if (stalled || ring_.PlayedFrames() > playable) {
        Fail("The audio device stopped playing.");
        throw EMultiMediaError("The audio device stopped playing.");
    }
}

void TRtAudioDevice::Close() {
    if (!rt_) return;
    std::string error;
    try {
        if (rt_->isStreamRunning()) {
            if (failed_)
                rt_->abortStream();
            else
                rt_->stopStream();  // lets the device's own buffers drain
        }
        if (rt_->isStreamOpen()) rt_->closeStream();
    } catch (const RtAudioError& e) {
        error = e.getMessage();
    }
    rt_.reset();
    Register(false);
    ring_.Reset();
    if (!error.empty()) throw EMultiMediaError(error);
}

}  // namespace

std::unique_ptr<TAudioDevice> MakeSystemAudioDevice() { return std::make_unique<TRtAudioDevice>(); }

}  // namespace brisko
