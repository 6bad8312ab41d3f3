/*
 * Exports a song together with its player, starts it in a Z80 machine and compares the chip
 * registers after each play call with the engine's frame for the same tick. The first fault or
 * difference ends the run with Failure set and Ok still false; Ticks then tells how many calls
 * matched before it. Ok and Profile are filled in only when every frame has matched.
 */
#include "zxrun.h"

#include <algorithm>

#include "engine/timing.h"
#include "formats/ExportZX.h"
#include "formats/pt3.h"
#include "resources/players/players.h"
#include "z80harness.h"

namespace brisko::test {

TZXRun RunZX(const TLoadedSong& song, uint16_t address, int64_t ticks, bool initWithHL, bool profile) {
    TZXRun run;
    const TModule* second = song.Second ? &*song.Second : nullptr;
    const std::string_view resource = FindPlayer(second ? ZXTSPlayerName : ZXAYPlayerName);
    const std::optional<TZ80Player> player = ParseZ80Player(resource);
    if (!player) {
        run.Failure = "player resource does not parse";
        return run;
    }
    run.PlayerLength = player->CodeLength;
    run.VarsLength = player->VarsLength;

    TZXExportRequest rq;
    rq.Format = TZXFormat::HobetaPlayer;
    rq.Address = address;
    rq.FileName = "test.$c";
    rq.First = &song.First;
    rq.Second = second;
    rq.Player = resource;
    TZXExportStat st;
    const TExportResult ex = ExportZX(rq, &st);
    if (!ex.Ok) {
        run.Failure = "export failed: " + ex.ErrorText;
        return run;
    }
    if (st.Address != address) {
        run.Failure = "export moved the address to " + std::to_string(st.Address);
        return run;
    }
    // The header holds the length low byte first: 0x34, 0x12 means 0x1234. The casts keep bytes
    // from 0x80 up from turning negative.
    const std::size_t length = static_cast<uint8_t>(ex.Bytes[11]) | (static_cast<uint8_t>(ex.Bytes[12]) << 8);
    std::vector<uint8_t> body(ex.Bytes.begin() + 17, ex.Bytes.begin() + 17 + static_cast<std::ptrdiff_t>(length));
    // The routine must set up its variables itself: they start as rubbish.
    std::fill_n(body.begin() + player->CodeLength, player->VarsLength, uint8_t{0xA5});
    // For example, address 0xC000 with 0x600 bytes of code and 0x200 of variables puts the module
    // at 0xC800.
    const uint16_t module1 = static_cast<uint16_t>(address + player->CodeLength + player->VarsLength);
    uint16_t secondAddress = 0;
    // The second module follows the first directly, so the first is compiled again here just to
    // learn its size.
    if (second) secondAddress = static_cast<uint16_t>(module1 + CompilePT3(song.First).Bytes.size());

    TZ80Machine z80(second != nullptr);
    z80.Load(address, body);
    const uint16_t stack = address;
    // HL matters only to the entry that takes a module; DE brings the second module's address, or
    // 0, to either entry.
    const bool okInit = initWithHL ? z80.Call(static_cast<uint16_t>(address + TZ80Player::InitWithModuleEntry), module1,
                                              secondAddress, stack)
                                   : z80.Call(address, 0x0000, secondAddress, stack);
    if (!okInit) {
        run.Failure = "init: " + z80.Error();
        return run;
    }
    // Switched on after the start, so the profile holds play calls only.
    z80.SetProfiling(profile);
    if (ticks < 0) ticks = PassAndLoopTicks(song.First, second);
    const auto frames = EngineFrames(song.First, second, ticks);
    const int chips = second ? 2 : 1;
    for (int64_t t = 0; t < static_cast<int64_t>(frames.size()); ++t) {
        if (!z80.Call(static_cast<uint16_t>(address + TZ80Player::PlayEntry), 0, 0, stack)) {
            run.Failure = "tick " + std::to_string(t + 1) + ": " + z80.Error();
            return run;
        }
        run.TickTStates.push_back(static_cast<int32_t>(z80.TStates()));
        if (z80.TStates() > run.MaxPlayTStates) {
            run.MaxPlayTStates = z80.TStates();
            run.MaxTick = t + 1;
        }
        for (int c = 0; c < chips; ++c) {
            TFrame got;
            const auto& regs = z80.Registers()[static_cast<std::size_t>(c)];
            // Registers 0 to 12 are compared as they stand, whether or not this call wrote them.
            // Register 13 is taken from the call's writes, the last one counting, because writing
            // even the same shape restarts the envelope.
            std::copy_n(regs.begin(), 13, got.R.begin());
            for (const TChipWrite& w : z80.Writes())
                if (w.Chip == c && w.Reg == 13) got.Shape = w.Value;
            const TFrame& want = frames[static_cast<std::size_t>(t)][static_cast<std::size_t>(c)];
            if (!(got == want)) {
                run.Failure = "tick " + std::to_string(t + 1) + " chip " + std::to_string(c + 1) + ": routine " +
                              FrameText(got) + ", editor " + FrameText(want);
                return run;
            }
        }
        ++run.Ticks;
    }
    run.Profile = z80.Profile();
    run.Ok = true;
    return run;
}

}  // namespace brisko::test
