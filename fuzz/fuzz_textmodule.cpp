// Any bytes as a text module: an error or a module, never a crash; what
// reads is written and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/trfuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace brisko;
    TModule m = NewModule();
    TTextReadResult r = ReadTextModule(std::string_view(reinterpret_cast<const char*>(data), size), m, {});
    if (r.ok()) {
        const std::string text = WriteTextModuleFile(m, r.Second ? &*r.Second : nullptr);
        TModule back = NewModule();
        (void)ReadTextModule(text, back, {});
    }
    return 0;
}
