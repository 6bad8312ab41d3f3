/*
 * Exports a module as an SNDH file, runs it on an emulated 68000 and compares the sound registers
 * after each play call with the editor's frames. The file is entered at its start to initialise,
 * at +8 for each tick and at +4 to exit, in that order. The run ends at the first failure with its
 * reason in the result, and Ok is set only after the exit has been checked too.
 */
#include "sndhrun.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "engine/timing.h"
#include "formats/ExportZX.h"
#include "m68kharness.h"
#include "resources/players/players.h"

namespace brisko::test {

// The routine's fixed start, kept at the head of an SNDH file; the rest
// follows the tags.
constexpr std::size_t SNDHFixedPart = 16;

TSNDHRun RunSNDH(const TModule& module, uint32_t address, int64_t ticks, bool countCycles, int64_t profileTick) {
    TSNDHRun run;
    TSNDHExportRequest rq;
    rq.Module = &module;
    rq.FileName = "test.sndh";
    rq.Player = FindPlayer(SNDHPlayerName);
    rq.SongTicks = SongLength(module);
    const TExportResult ex = ExportSNDH(rq);
    if (!ex.Ok) {
        run.Failure = "export failed: " + ex.ErrorText;
        return run;
    }
    TM68kMachine cpu(countCycles, true);
    if (!cpu.Ok()) {
        run.Failure = "no 68000 emulator";
        return run;
    }
    cpu.Load(address, std::span(reinterpret_cast<const uint8_t*>(ex.Bytes.data()), ex.Bytes.size()));
    const uint32_t stack = 0x8000;
    if (!cpu.Call(address, 1, stack)) {
        run.Failure = "init: " + cpu.Error();
        return run;
    }
    if (ticks < 0) ticks = PassAndLoopTicks(module, nullptr);
    const auto frames = EngineFrames(module, nullptr, ticks);
    // The routine's code follows the file's tags.
    const std::string_view code = rq.Player.substr(SNDHFixedPart);
    const std::size_t codeAt = std::string_view(ex.Bytes.data(), ex.Bytes.size()).find(code);
    std::unordered_map<uint32_t, int64_t> profile;
    for (std::size_t done = 0; done < frames.size();) {
        std::size_t batch = std::min<std::size_t>(frames.size() - done, 60000);
        const bool profiled = countCycles && (profileTick < 0 || static_cast<int64_t>(done) + 1 == profileTick);
        // Batches are cut so that the profiled call runs alone. For tick 500 the first batch is
        // 499 calls, the next is the single profiled one, and later batches are full size again. A
        // negative tick profiles every batch.
        if (profiled && profileTick > 0) batch = 1;
        else if (countCycles && static_cast<int64_t>(done) < profileTick)
            batch = std::min<std::size_t>(batch, static_cast<std::size_t>(profileTick - 1) - done);
        cpu.SetProfile(profiled ? &profile : nullptr);
        if (!cpu.CallRepeatedly(address + 8, static_cast<int>(batch), stack)) {
            run.Failure = "ticks " + std::to_string(done + 1) + " on: " + cpu.Error();
            return run;
        }
        for (const TM68kMachine::TTick& tick : cpu.Ticks()) {
            const int64_t t = static_cast<int64_t>(done++);
            if (countCycles) run.TickCycles.push_back(static_cast<int32_t>(tick.Cycles));
            // The strict comparison keeps the earliest of equally slow calls.
            if (tick.Cycles > run.MaxPlayCycles) {
                run.MaxPlayCycles = tick.Cycles;
                run.MaxTick = t + 1;
            }
            TFrame got;
            std::copy_n(tick.Registers.begin(), 13, got.R.begin());
            // If a call writes the shape more than once, the last write is the one left in the
            // register.
            if (!tick.ShapeWrites.empty()) got.Shape = tick.ShapeWrites.back();
            const TFrame& want = frames[static_cast<std::size_t>(t)][0];
            if (!(got == want)) {
                run.Failure = "tick " + std::to_string(t + 1) + ": routine " + FrameText(got) + ", editor " +
                              FrameText(want);
                return run;
            }
            ++run.Ticks;
        }
    }
    cpu.SetProfile(nullptr);
    // Addresses become offsets in the routine as stored, whose fixed start is apart from its code
    // in the file. With the file at 0x10000 and the code found at 0x200, address 0x10240 becomes
    // 0x40 + 16 = 0x50. If the code is not found, the profile stays empty.
    if (codeAt != std::string_view::npos)
        for (const auto& [at, cycles] : profile)
            run.Profile[at - address - static_cast<uint32_t>(codeAt) + static_cast<uint32_t>(SNDHFixedPart)] += cycles;
    if (!cpu.Call(address + 4, 0, stack)) {
        run.Failure = "exit: " + cpu.Error();
        return run;
    }
    // Registers 8 to 10 are the channel volumes; zero also means that the envelope does not drive
    // the channel.
    if (cpu.Registers()[8] || cpu.Registers()[9] || cpu.Registers()[10]) {
        run.Failure = "exit left a channel sounding";
        return run;
    }
    run.Ok = true;
    return run;
}

}  // namespace brisko::test
