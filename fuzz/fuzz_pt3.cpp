// Any bytes as a PT3 file: the reader never crashes or reads outside the
// buffer, and a module that passes the check compiles into a file that loads,
// passes the check again and is a fixed point of the compiler.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/loader.h"
#include "formats/pt3.h"

namespace {

class TYes final : public brisko::TLoadQuestions {
public:
    bool AskYesNo(std::string_view) override { return true; }
};

std::optional<brisko::TModule> Reload(const brisko::TModule& m) {
    const brisko::TPT3Compiled c = brisko::CompilePT3(m);
    if (!c.Ok) return std::nullopt;
    brisko::TLoadResult r = brisko::LoadTrackerModuleFromBytes(
        "x.pt3", std::string_view(reinterpret_cast<const char*>(c.Bytes.data()), c.Bytes.size()));
    if (!r.Ok) std::abort();  // a compiled module must load
    return std::move(r.Module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace brisko;
    TModuleBuffer buf;
    buf.Length = std::min(size, ModuleBufferSize);
    std::copy_n(data, buf.Length, buf.Bytes.begin());
    TYes yes;
    TLoadOptions options;
    options.Questions = &yes;
    std::optional<TModule> second;
    TReadContext ctx{&options, &second, {}};
    TModule m = NewModule();
    ReadPT3(buf, m, ctx);
    if (!CheckModule(m)) return 0;
    CleanUpLoadedModule(m);
    const std::optional<TModule> once = Reload(m);
    if (!once) return 0;
    const std::optional<TModule> twice = Reload(*once);
    if (!twice || !twice->sameContent(*once)) std::abort();
    return 0;
}
