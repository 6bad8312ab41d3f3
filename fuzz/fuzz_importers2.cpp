// Any bytes through the importers of Flash Tracker, Global Tracker, Fast
// Tracker, SQ-Tracker, Pro Sound Creator, Pro Sound Maker and Fuxoft AY
// Language, by way of detection and their preparation steps: no crash, no
// hang, no read outside the module buffer. A module the check accepts is
// played for a while.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/player.h"
#include "formats/fxmparams.h"
#include "formats/loader.h"

namespace {

constexpr const char* Names[] = {"a.fls", "a.gtr", "a.ftc", "a.sqt", "a.psc", "a.psm", "a.fxm", "a.ay"};

// Keeps the conversion of Fuxoft AY Language music short.
struct TShortMusic final : brisko::TFXMParamsChooser {
    void Choose(brisko::TFXMParams& p) override {
        if (p.Length && *p.Length > 5000) {
            p.Length = 5000;
            if (p.LoopInterrupt && *p.LoopInterrupt >= 5000) p.LoopInterrupt = 0;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the format, the rest is the file.
    const std::string name = Names[data[0] % std::size(Names)];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    TShortMusic chooser;
    brisko::TLoadOptions options;
    options.FXMParams = &chooser;
    brisko::TLoadResult r = brisko::LoadTrackerModuleFromBytes(name, bytes, options);
    if (!r.Ok) return 0;
    if (!brisko::CheckModule(r.Module)) __builtin_trap();
    // Every loop lies inside its sample or ornament.
    for (int n = 1; n <= brisko::MaxSampleNumber; ++n)
        if (const brisko::TSample* s = r.Module.Samples.find(n); s && s->Loop >= s->Length) __builtin_trap();
    for (int n = 1; n <= brisko::MaxOrnamentNumber; ++n)
        if (const brisko::TOrnament* o = r.Module.Ornaments.find(n); o && o->Loop >= o->Length) __builtin_trap();
    brisko::TPlayer player;
    player.SelectModule(r.Module, 1);
    player.InitPlayer(true);
    player.SetSpeed(r.Module.Speed);
    player.SetPosition(0);
    for (int tick = 0; tick < 500; ++tick) player.ModuleTick();
    return 0;
}
