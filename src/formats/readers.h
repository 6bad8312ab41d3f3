#pragma once
// The binary module readers: one row per format, one source file per reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/module.h"

namespace brisko {

struct TLoadOptions;

inline constexpr std::size_t ModuleBufferSize = 65536;

// A module file read into a zeroed 64 KiB buffer; readers may look at any
// byte of it without a bounds check of their own beyond the buffer size.
struct TModuleBuffer {
    std::vector<uint8_t> Bytes = std::vector<uint8_t>(ModuleBufferSize, 0);
    std::size_t Length = 0;      // bytes actually read
    uint16_t LoadAddress = 0;    // where the data starts (Fuxoft AY Language)

    uint8_t At(std::size_t i) const { return i < ModuleBufferSize ? Bytes[i] : 0; }
    uint16_t Word(std::size_t i) const { return static_cast<uint16_t>(At(i) | (At(i + 1) << 8)); }
};

struct TReadContext {
    const TLoadOptions* Options = nullptr;
    // A reader that finds a second module (PT3 TurboSound) puts it here.
    std::optional<TModule>* Second = nullptr;
    // Set by a reader that refuses the data; shown instead of the module check.
    std::string Error;
};

// Fills `m` (created by NewModule) from the buffer. False with ctx.Error set
// when the reader refuses the data; otherwise the module check decides.
using TModuleReader = bool (*)(const TModuleBuffer& buf, TModule& m, TReadContext& ctx);
// Runs on the buffer after reading; may change the format code (0 = text).
using TBufferPreparer = void (*)(TModuleBuffer& buf, int& code);

struct TReaderRow {
    int Code;
    TModuleReader Read;
    TBufferPreparer Prepare;  // may be null
};

// The readers written so far; a format without a row is "not supported yet".
std::span<const TReaderRow> ReaderTable();
const TReaderRow* FindReader(int code);

}  // namespace brisko
