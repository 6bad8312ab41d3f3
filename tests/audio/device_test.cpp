#include "audio/device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace brisko {
namespace {

TEST(AudioDevice, RingPlaysBuffersInWriteOrder) {
    TBufferRing ring;
    ring.Allocate(3, 8, 2);
    EXPECT_TRUE(ring.AllDone());
    for (int i = 0; i < 3; ++i) std::iota(ring.Data(i), ring.Data(i) + 8, static_cast<uint8_t>(10 * i));
    // Written out of number order: played in write order.
    EXPECT_TRUE(ring.Queue(2, 4));
    EXPECT_TRUE(ring.Queue(0, 8));
    EXPECT_FALSE(ring.Queue(0, 8));  // still playing
    EXPECT_FALSE(ring.Queue(1, 9));  // longer than a buffer
    EXPECT_EQ(ring.QueuedBytes(), 12u);
    uint8_t out[16] = {};
    int finished = 0;
    EXPECT_EQ(ring.Pull(out, 6, finished), 6u);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(ring.Done(2));
    EXPECT_FALSE(ring.Done(0));
    EXPECT_EQ((std::vector<uint8_t>(out, out + 6)), (std::vector<uint8_t>{20, 21, 22, 23, 0, 1}));
    EXPECT_EQ(ring.PlayedFrames(), 3u);
    EXPECT_EQ(ring.Pull(out, 16, finished), 6u);  // only what is queued
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(ring.AllDone());
    EXPECT_EQ(ring.PlayedFrames(), 6u);
    // Reset drops what is queued and restarts the position.
    EXPECT_TRUE(ring.Queue(1, 8));
    ring.Reset();
    EXPECT_TRUE(ring.AllDone());
    EXPECT_EQ(ring.QueuedBytes(), 0u);
    EXPECT_EQ(ring.PlayedFrames(), 0u);
    EXPECT_TRUE(ring.Done(7));  // no such buffer
}

TEST(AudioDevice, NullDeviceOnAManualClock) {
    TNullDevice d(TNullDevice::TClock::Manual);
    int notified = 0;
    d.Open(0, {44100, 2, 16}, 2, 400, [&] { ++notified; });
    EXPECT_EQ(notified, 1);  // the open notification
    EXPECT_EQ(d.OpenCount(), 1);
    EXPECT_THROW(d.Open(0, {}, 2, 400, {}), EMultiMediaError);
    std::fill(d.Buffer(0), d.Buffer(0) + 400, uint8_t{7});
    d.Write(0, 400);
    EXPECT_THROW(d.Write(0, 400), EMultiMediaError);
    std::vector<uint8_t> heard;
    EXPECT_EQ(d.Advance(60, &heard), 60u);
    EXPECT_EQ(heard.size(), 240u);
    EXPECT_EQ(d.Advance(100, &heard), 40u);  // then starved: plays nothing
    EXPECT_EQ(d.Position(), 100u);
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(d.AllDone());
    EXPECT_EQ(heard, std::vector<uint8_t>(400, 7));
    d.Close();
    EXPECT_FALSE(d.IsOpen());

    d.FailNextOpen("busy");
    try {
        d.Open(0, {}, 2, 400, {});
        ADD_FAILURE();
    } catch (const EMultiMediaError& e) {
        EXPECT_STREQ(e.what(), "busy");
    }
    d.Open(0, {}, 2, 400, {});
    d.FailWrites("gone");
    EXPECT_THROW(d.Write(1, 4), EMultiMediaError);
    EXPECT_THROW(d.Check(), EMultiMediaError);
}

TEST(AudioDevice, NullDeviceInRealTime) {
    TNullDevice d;
    d.Open(0, {44100, 1, 16}, 2, 882, {});  // 441 frames, 10 ms
    d.Write(0, 882);
    d.Write(1, 882);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!d.AllDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(d.AllDone());
    EXPECT_EQ(d.Position(), 882u);
    d.Close();
}

// Works on a machine with sound and on one without: either way no crash,
// no hang, and a failure carries the system's text.
TEST(AudioDevice, SystemDeviceOpensOrSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
    // The sound server's client library keeps a little memory from every
    // enumeration of its devices; that is not ours to find.
    __lsan::ScopedDisabler libraryLeaks;
#endif
    auto device = MakeSystemAudioDevice();
    const auto devices = device->Devices();
    for (const TAudioDeviceInfo& d : devices) EXPECT_FALSE(d.Name.empty());
    try {
        device->Open(static_cast<int>(devices.size()) + 5, {}, 3, 17640, {});
        ADD_FAILURE() << "opened a device that does not exist";
    } catch (const EMultiMediaError& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_FALSE(device->IsOpen());
    try {
        device->Open(DefaultAudioDevice, {}, 3, 17640, {});
        EXPECT_TRUE(device->IsOpen());
        device->Close();
    } catch (const EMultiMediaError& e) {
        EXPECT_NE(std::string(e.what()), "");
        EXPECT_FALSE(device->IsOpen());
    }
}

}  // namespace
}  // namespace brisko
