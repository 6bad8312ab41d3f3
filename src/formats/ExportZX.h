#pragma once
// Exports for the real machines: the compiled module joined with a replay
// routine in a Hobeta, ".ay", SCL or TAP file (ZX Spectrum, one chip or a
// TurboSound pair) or an SNDH file (Atari ST), and the parameter logic of the
// export dialog ("ZX Spectrum PT3/TS player parameters").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/module.h"

namespace brisko {

inline constexpr std::string_view ExportSizeMessage =
    "Cannot compile module due 65536 size limit for PT3-modules. You can save it in text yet.";
inline constexpr std::string_view CannotExportTitle = "Cannot export";
inline constexpr std::string_view PlayerSizeMessage = "Size of module with player exceeds 65536 bytes.";
inline constexpr std::string_view HobetaSizeMessage = "Size of hobeta file exceeds 255 sectors.";
inline constexpr std::string_view ExportDialogCaption = "ZX Spectrum PT3/TS player parameters";
inline constexpr std::string_view SNDHYearCaption = "SNDHv2 Extra TAG";
inline constexpr std::string_view SNDHYearPrompt = "Year of release (empty if no):";
inline constexpr std::string_view SNDHSaveFilter = "Atari ST's SNDH files (SND, SNDH)|*.snd;*.sndh|Any file|*.*";
// The converter named in ".ay" and SNDH files.
inline constexpr std::string_view ExportToolName = "Brisko Tracker 2.6 dev 20";
inline constexpr int DefaultExportAddress = 49152;
// Proposed file name of a module without one: this and the window number.
inline constexpr std::string_view ExportNameStem = "VODIModule";

// "File '<name>' exists. Overwrite?"
std::string OverwriteQuestion(std::string_view fileName);

// The dialog's format choices, in radio-group order.
enum class TZXFormat : int {
    HobetaPlayer = 0,
    HobetaBare = 1,
    AY = 2,
    SCL = 3,
    TAP = 4,
};
inline constexpr int ZXFormatCount = 5;
std::string_view ZXFormatCaption(TZXFormat f);
// "$c", "$m", "ay", "scl", "tap".
std::string_view ZXFormatExtension(TZXFormat f);
// The format of a file extension (with or without the dot, any case).
std::optional<TZXFormat> ZXFormatForExtension(std::string_view ext);

// A Z80 replay routine resource: code assembled for address 0, its variable
// area length and the three relocation lists.
struct TZ80Player {
    uint16_t CodeLength = 0;  // L
    uint16_t VarsLength = 0;  // V
    std::vector<uint8_t> Code;
    std::vector<uint16_t> WordOffsets;  // += load address
    std::vector<uint16_t> LowOffsets;   // += low byte of the load address
    struct THigh {
        uint16_t Offset;
        uint16_t Value;  // byte = high byte of (value + load address)
    };
    std::vector<THigh> HighOffsets;

    // Entry points, relative to the load address.
    static constexpr uint16_t InitEntry = 0;
    static constexpr uint16_t InitWithModuleEntry = 3;
    static constexpr uint16_t PlayEntry = 5;
    static constexpr uint16_t MuteEntry = 8;
    static constexpr uint16_t SetupByte = 10;
    static constexpr uint16_t PositionPointer = 11;
    static constexpr uint8_t SetupNoLoop = 0x01;
    static constexpr uint8_t SetupLooped = 0x80;
};

// Nullopt when the resource is malformed (short, or lists past the code).
std::optional<TZ80Player> ParseZ80Player(std::string_view resource);
// The code relocated for `address`; `disableLoop` sets bit 0 of the setup byte.
std::vector<uint8_t> RelocateZ80Player(const TZ80Player& player, uint16_t address, bool disableLoop);

// What the dialog shows for an address, a format and the lengths involved
// (ShowZXStat). Addresses in the hint texts read "49152 (#C000)"; a value
// that does not apply reads "----".
struct TZXExportStat {
    int TotalSize = 0;       // T
    int Address = 0;         // the address used: modulo 65536, lowered to fit
    int HighestAddress = 0;  // 0x10000 - T
    std::string LimitLabel;  // Label22: the highest address in hexadecimal and "):"
    bool Fits = true;        // T is at most 65536
    struct THint {
        std::string_view Label;
        std::string Value;
    };
    std::vector<THint> Hints;
};

struct TZXExportSizes {
    int PlayerLength = 0;  // L
    int VarsLength = 0;    // V
    int Module1Length = 0;
    int Module2Length = 0;  // 0: one module
};

TZXExportStat ShowZXStat(int address, TZXFormat format, const TZXExportSizes& sizes);

// The two address edits of the dialog: hexadecimal (Edit1) and decimal
// (Edit2). Nullopt for text that is not a number of that base (or is
// above 0xFFFFFFF); editing one sets the other from the result.
std::optional<int> ParseHexAddress(std::string_view text);
std::optional<int> ParseDecimalAddress(std::string_view text);
std::string HexAddressText(int address);
std::string DecimalAddressText(int address);

struct TExportResult {
    bool Ok = false;
    std::string ErrorTitle;  // message box title of a failure
    std::string ErrorText;
    std::string Bytes;       // the whole file when Ok
};

struct TZXExportRequest {
    TZXFormat Format = TZXFormat::HobetaPlayer;
    int Address = DefaultExportAddress;
    bool DisableLoop = false;
    // The chosen file (names inside the containers come from it).
    std::string FileName;
    // Caption of the compile size message: the window's title.
    std::string WindowTitle;
    const TModule* First = nullptr;
    const TModule* Second = nullptr;  // a TurboSound partner
    // The player resource: the TurboSound one for a pair.
    std::string_view Player;
    // The song's length in interrupts (".ay"): the larger total length of
    // the two modules, as the song timing counts it.
    int64_t SongTicks = 0;
};

// Compiles the module(s) and writes the chosen container. `stat` (when
// given) receives what the dialog shows for the request: the address used
// after the size rules, the limit and the hints.
TExportResult ExportZX(const TZXExportRequest& request, TZXExportStat* stat = nullptr);

struct TSNDHExportRequest {
    const TModule* Module = nullptr;
    std::string FileName;  // caption of the compile size message
    std::string Year;      // the answer to the year box (may be empty)
    std::string_view Player;
    int64_t SongTicks = 0;  // the module's total length in interrupts
};

TExportResult ExportSNDH(const TSNDHExportRequest& request);

// The SNDH save dialog's rule: ".snd" gets an "h", any other extension but
// ".sndh" (or none) gets ".sndh" appended.
std::string SNDHFileName(const std::string& path);
// `path` with its extension replaced by the format's.
std::string ZXFileName(const std::string& path, TZXFormat format);
// The proposed name of an export: the module's file name without extension,
// else the partner's, else "VODIModule" and the window number.
std::string ExportProposedName(const std::string& fileName, const std::string& partnerFileName, int windowNumber);

}  // namespace brisko
