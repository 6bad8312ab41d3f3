// Any bytes through the importers of the five older formats: no crash, no
// hang, no read outside the module buffer. A module the check accepts is
// played for a while, since the interpreter relies on what the check and the
// readers promise (every position names a pattern that exists).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/player.h"
#include "formats/importers.h"
#include "formats/loader.h"

namespace {

constexpr brisko::TModuleReader Readers[] = {
    brisko::ReadSoundTrackerModule, brisko::ReadSoundTrackerProModule, brisko::ReadProTracker1Module,
    brisko::ReadProTracker2Module, brisko::ReadAscSoundMasterModule,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the reader, the rest is the file.
    const brisko::TModuleReader read = Readers[data[0] % std::size(Readers)];
    brisko::TModuleBuffer buf;
    buf.Length = std::min(size - 1, brisko::ModuleBufferSize);
    if (buf.Length) std::memcpy(buf.Bytes.data(), data + 1, buf.Length);

    brisko::TModule m = brisko::NewModule();
    brisko::TLoadOptions options;
    brisko::TReadContext ctx;
    ctx.Options = &options;
    if (!read(buf, m, ctx) || !brisko::CheckModule(m)) return 0;
    brisko::CleanUpLoadedModule(m);
    brisko::TPlayer player;
    player.SelectModule(m, 1);
    player.InitPlayer(true);
    player.SetSpeed(m.Speed);
    player.SetPosition(0);
    for (int tick = 0; tick < 500; ++tick) player.ModuleTick();
    return 0;
}
