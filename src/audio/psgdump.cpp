/*
 * Plays a copy of a module from position 0 and turns its registers, tick by tick, into a PSG byte
 * stream. The whole dump is built in memory before the save function hands it to the file writer.
 * A separate helper derives the file names of a two-chip set.
 */
#include "audio/psgdump.h"

#include <array>

#include "engine/player.h"
#include "formats/filesys.h"

namespace brisko {
namespace {

constexpr char PsgSignature[4] = {'P', 'S', 'G', 26};
constexpr char PsgTickMarker = static_cast<char>(255);

}  // namespace

std::string PsgRegisterDump(const TModule& module, int chip) {
    std::string out(PsgSignature, sizeof PsgSignature);
    out.append(PsgHeaderSize - sizeof PsgSignature, '\0');

    TModule m = module;
    TPlayer player;
    player.SelectModule(m, chip);
    player.InitPlayer(true);
    player.SetSpeed(m.Speed);
    player.SetPosition(0);

    // Starting from zeros, a register still 0 at the first tick is not written, so a reader must
    // begin with cleared registers.
    std::array<uint8_t, 14> last{};
    const TChipRegisters& regs = player.Chip().Regs;
    // The tick that wraps to the loop position is the first of the next pass.
    for (int64_t n = 0; n < MaxSongTicks && player.ModuleTick() != TickSongEnd; ++n) {
        // Written even when nothing changed, which keeps the timing; R8 going from 0 to 15 gives
        // 255, 8, 15.
        out += PsgTickMarker;
        for (std::size_t r = 0; r < last.size(); ++r) {
            if (regs.R[r] == last[r]) continue;
            last[r] = regs.R[r];
            out += static_cast<char>(r);
            out += static_cast<char>(regs.R[r]);
        }
    }
    return out;
}

bool SavePSGRegisterDump(const std::string& path, const TModule& module, int chip, std::string& error) {
    return WriteFileAtomically(path, PsgRegisterDump(module, chip), error);
}

std::string PsgPairFileName(const std::string& path, int chip) {
    const std::string part = chip == 2 ? ".2.psg" : ".1.psg";
    // The last ".psg" in the file name (not in a folder name), any letter case.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Ending at nameStart + 4 keeps `i - 4` from wrapping below zero. For "a/song.PSG" and chip 2,
    // i = 10 matches at 6 and gives "a/song.2.psg".
    for (std::size_t i = path.size(); i >= nameStart + 4; --i) {
        const std::size_t at = i - 4;
        if (path[at] == '.' && (path[at + 1] | 0x20) == 'p' && (path[at + 2] | 0x20) == 's' &&
            (path[at + 3] | 0x20) == 'g')
            return path.substr(0, at) + part + path.substr(i);
    }
    return path + part;
}

}  // namespace brisko
