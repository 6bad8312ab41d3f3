// ZX Spectrum containers (Hobeta, ".ay", SCL, TAP), the SNDH file and the
// export dialog's numbers.
#include "formats/ExportZX.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "formats/pt3.h"
#include "model/notetables.h"

namespace brisko {
namespace {

constexpr int MemorySize = 0x10000;
constexpr int SectorSize = 256;
// Eight name bytes, the type, start and length words, a zero byte, the sector count and the
// checksum word.
constexpr int HobetaHeaderSize = 17;
constexpr int HobetaNameLength = 8;
constexpr int TapNameLength = 10;
constexpr std::string_view OnePlayerName = "zkplayer";
constexpr std::string_view PairPlayerName = "tsplayer";
constexpr std::string_view NotApplicable = "----";
constexpr std::string_view DamagedPlayerMessage = "The replay routine is damaged.";

// This table and the next are indexed by the TZXFormat value, so their order must follow the enum.
constexpr std::array<std::string_view, ZXFormatCount> FormatCaptions = {
    "Hobeta with player", "Hobeta without player", ".AY-file", ".SCL-file (player and module separately)",
    ".TAP-file (player and module separately)"};
constexpr std::array<std::string_view, ZXFormatCount> FormatExtensions = {"$c", "$m", "ay", "scl", "tap"};

// SNDH header: three BRA.W, then "SNDH"; the tags go between it and "HDNS".
constexpr std::size_t SNDHFixedPart = 16;
// Each BRA.W is a two-byte opcode with a two-byte displacement behind it, so instructions at 0, 4
// and 8 have theirs at 2, 6 and 10.
constexpr std::array<std::size_t, 3> SNDHBranchDisplacements = {2, 6, 10};

using Bytes = std::string;

// Keeps the low byte alone, so callers can pass a shifted value without masking it.
void PutByte(Bytes& b, int v) { b += static_cast<char>(v & 0xFF); }
void PutLE(Bytes& b, int v) {
    PutByte(b, v);
    PutByte(b, v >> 8);
}
// High byte first, as the ".ay" and SNDH structures need it; the Spectrum's own formats use PutLE.
void PutBE(Bytes& b, int v) {
    PutByte(b, v >> 8);
    PutByte(b, v);
}
void PutText(Bytes& b, std::string_view s) { b.append(s.data(), s.size()); }
// A name longer than the field is cut, a shorter one filled with spaces, so the fields behind it
// keep their place.
void PutPadded(Bytes& b, std::string_view s, std::size_t width) {
    Bytes f(s.substr(0, std::min(s.size(), width)));
    f.resize(width, ' ');
    b += f;
}
// Counts from where the file's data began, since what precedes it need not be sector aligned. 300
// bytes get 212 zeros, while 512 get none.
void PadToSector(Bytes& b, std::size_t from) {
    const std::size_t used = b.size() - from;
    b.append((SectorSize - used % SectorSize) % SectorSize, '\0');
}
// Rounds up: 256 bytes take one sector, 257 take two.
int Sectors(int length) { return (length + SectorSize - 1) / SectorSize; }
// The cast keeps bytes from 0x80 up from turning negative in sums and shifts.
uint8_t ByteAt(const Bytes& b, std::size_t i) { return static_cast<uint8_t>(b[i]); }

std::string FileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without folder and without its extension.
std::string BaseName(const std::string& path) {
    std::string name = FileNamePart(path);
    const std::size_t dot = name.rfind('.');
    // A leading dot is part of the name, so ".song" stays whole; "a.b.pt3" loses just its last
    // part and gives "a.b".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string AddressText(int address) {
    char b[24];
    std::snprintf(b, sizeof b, "%d (#%04X)", address, address & 0xFFFF);
    return b;
}

// The caller has to make sure that two bytes are there.
uint16_t Le16(std::string_view s, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

TExportResult Failure(std::string_view title, std::string_view text) {
    TExportResult r;
    r.ErrorTitle = std::string(title);
    r.ErrorText = std::string(text);
    return r;
}

// The TAP block of a code file: header block, then data block.
void PutTapFile(Bytes& b, std::string_view name, const Bytes& data, int start) {
    // Built apart from the output, because its length goes in front of it and its checksum covers
    // just these bytes.
    Bytes header;
    PutByte(header, 0);  // flag: header
    PutByte(header, 3);  // code
    PutPadded(header, name, TapNameLength);
    PutLE(header, static_cast<int>(data.size()));
    PutLE(header, start);
    PutLE(header, 0x8000);
    uint8_t x = 0;
    for (char c : header) x ^= static_cast<uint8_t>(c);
    PutByte(header, x);
    // Counts the flag and the checksum too: 18 bytes and the XOR make 19.
    PutLE(b, static_cast<int>(header.size()));
    b += header;

    // The 2 stands for the flag byte and the checksum around the data.
    PutLE(b, static_cast<int>(data.size()) + 2);
    PutByte(b, 0xFF);
    b += data;
    // Starts with the flag value, which is written to the output directly and is not part of the
    // data being summed.
    x = 0xFF;
    for (char c : data) x ^= static_cast<uint8_t>(c);
    PutByte(b, x);
}

void PutSclEntry(Bytes& b, std::string_view name, int start, int length) {
    PutPadded(b, name, HobetaNameLength);
    PutByte(b, 'C');
    PutLE(b, start);
    PutLE(b, length);
    PutByte(b, Sectors(length));
}

}  // namespace

std::string OverwriteQuestion(std::string_view fileName) {
    return "File '" + std::string(fileName) + "' exists. Overwrite?";
}

std::string_view ZXFormatCaption(TZXFormat f) { return FormatCaptions[static_cast<std::size_t>(f)]; }
std::string_view ZXFormatExtension(TZXFormat f) { return FormatExtensions[static_cast<std::size_t>(f)]; }

// The dot is optional and case is ignored, so ".TAP" and "tap" give the same format.
std::optional<TZXFormat> ZXFormatForExtension(std::string_view ext) {
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    std::string lower(ext);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < ZXFormatCount; ++i)
        if (lower == FormatExtensions[static_cast<std::size_t>(i)]) return static_cast<TZXFormat>(i);
    return std::nullopt;
}

// Reads a player resource: code length, variables length, the code, then three relocation lists. A
// list ends at the first offset that does not lie in the code, so the terminator needs no fixed
// value. A resource that stops short of a terminator is refused.
std::optional<TZ80Player> ParseZ80Player(std::string_view res) {
    if (res.size() < 4) return std::nullopt;
    TZ80Player p;
    p.CodeLength = Le16(res, 0);
    p.VarsLength = Le16(res, 2);
    const std::size_t length = p.CodeLength;
    // The code has to reach past the position pointer, the entry that the export hints refer to.
    if (length < TZ80Player::PositionPointer + 2 || res.size() < 4 + length) return std::nullopt;
    p.Code.assign(res.begin() + 4, res.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    std::size_t at = 4 + length;
    auto next = [&](uint16_t& v) {
        if (at + 2 > res.size()) return false;
        v = Le16(res, at);
        at += 2;
        return true;
    };
    uint16_t v = 0;
    for (;;) {
        if (!next(v)) return std::nullopt;
        // A word fixup touches two bytes, so an offset of the last code byte already ends this
        // list; the byte lists below allow it.
        if (v + 1u >= length) break;
        p.WordOffsets.push_back(v);
    }
    for (;;) {
        if (!next(v)) return std::nullopt;
        if (v >= length) break;
        p.LowOffsets.push_back(v);
    }
    for (;;) {
        if (!next(v)) return std::nullopt;
        if (v >= length) break;
        // A high byte fixup brings its full 16-bit value along, because the carry out of the low
        // byte cannot be told from the code byte alone.
        uint16_t value = 0;
        if (!next(value)) return std::nullopt;
        p.HighOffsets.push_back({v, value});
    }
    return p;
}

// Works on a copy, so one parsed player can be placed at several addresses. The offsets are used
// unchecked and rely on ParseZ80Player having kept them inside the code.
std::vector<uint8_t> RelocateZ80Player(const TZ80Player& player, uint16_t address, bool disableLoop) {
    std::vector<uint8_t> code = player.Code;
    for (uint16_t o : player.WordOffsets) {
        // Sums beyond 16 bits wrap, as addresses do on the Z80.
        const int w = (code[o] | (code[o + 1u] << 8)) + address;
        code[o] = static_cast<uint8_t>(w);
        code[o + 1u] = static_cast<uint8_t>(w >> 8);
    }
    // Value 0x00F0 at address 0x8020 becomes 0x8110: this loop stores 0x10 for a low byte, the
    // next one 0x81 for a high byte.
    for (uint16_t o : player.LowOffsets) code[o] = static_cast<uint8_t>(code[o] + (address & 0xFF));
    for (const TZ80Player::THigh& h : player.HighOffsets)
        code[h.Offset] = static_cast<uint8_t>((h.Value + address) >> 8);
    if (disableLoop) code[TZ80Player::SetupByte] |= TZ80Player::SetupNoLoop;
    return code;
}

// Lays out memory from the address upwards as player, variables, first module, second module; the
// bare format starts with the modules. ExportZX takes its size and final address from here, so the
// dialog's numbers and the written file agree.
TZXExportStat ShowZXStat(int address, TZXFormat format, const TZXExportSizes& s) {
    TZXExportStat st;
    const bool bare = format == TZXFormat::HobetaBare;
    const int modules = s.Module1Length + s.Module2Length;
    // The bare format counts 16 bytes beyond the modules, with or without a second one.
    st.TotalSize = bare ? modules + 16 : s.PlayerLength + s.VarsLength + modules;
    st.Fits = st.TotalSize <= MemorySize;
    // A total of 0x2000 gives 0xE000, from where the last byte lands on 0xFFFF. When the total
    // exceeds memory the limit is 0 and Fits is false.
    st.HighestAddress = std::max(0, MemorySize - st.TotalSize);
    // The remainder of a negative number is negative in C++, so it is taken twice: -1 becomes
    // 65535, which is then lowered to the limit.
    st.Address = std::min(((address % MemorySize) + MemorySize) % MemorySize, st.HighestAddress);
    st.LimitLabel = HexAddressText(st.HighestAddress) + "):";

    const int a = st.Address;
    const bool pair = s.Module2Length > 0;
    // Rows that do not apply keep their place in the list and show the dashes.
    auto addr = [&](bool applies, int value) { return applies ? AddressText(value) : std::string(NotApplicable); };
    auto len = [&](bool applies, int value) { return applies ? std::to_string(value) : std::string(NotApplicable); };
    const int module1 = bare ? a : a + s.PlayerLength + s.VarsLength;
    st.Hints = {
        {"INIT", addr(!bare, a + TZ80Player::InitEntry)},
        {"PLAY", addr(!bare, a + TZ80Player::PlayEntry)},
        {"MUTE", addr(!bare, a + TZ80Player::MuteEntry)},
        {"Setup byte", addr(!bare, a + TZ80Player::SetupByte)},
        {"Current position pointer", addr(!bare && !pair, a + TZ80Player::PositionPointer)},
        {"Variables", addr(!bare, a + s.PlayerLength)},
        {"Variables length", len(!bare, s.VarsLength)},
        {"Player length", len(!bare, s.PlayerLength)},
        {"Module", addr(true, module1)},
        {"Module length", len(true, s.Module1Length)},
        {"Second module", addr(pair, module1 + s.Module1Length)},
        {"Second module length", len(pair, s.Module2Length)},
    };
    return st;
}

// Takes "8000", "#8000", "$8000" and "0x8000", with spaces around them; one prefix at most is
// removed.
std::optional<int> ParseHexAddress(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && (text.front() == '#' || text.front() == '$')) text.remove_prefix(1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    // Seven hex digits give at most 0xFFFFFFF, which fits an int.
    if (text.empty() || text.size() > 7) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The second test refuses trailing characters: in "80G" the parsing stops at the G.
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<int> ParseDecimalAddress(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Nine digits stay below the limit of an int.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // from_chars accepts a minus sign, so negative numbers are turned away here.
    if (ec != std::errc() || p != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}

std::string HexAddressText(int address) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(address));
    return b;
}

std::string DecimalAddressText(int address) { return std::to_string(address); }

// Compiles the modules, parses the player, settles the layout, relocates the player and then
// writes the chosen container. The steps depend on each other: the layout needs the compiled
// lengths, and relocation needs the final address.
TExportResult ExportZX(const TZXExportRequest& rq, TZXExportStat* stat) {
    if (!rq.First) return Failure(CannotExportTitle, ExportSizeMessage);
    const TPT3Compiled m1 = CompilePT3(*rq.First);
    std::optional<TPT3Compiled> m2;
    if (rq.Second) m2 = CompilePT3(*rq.Second);
    if (!m1.Ok || (m2 && !m2->Ok)) return Failure(rq.WindowTitle, ExportSizeMessage);
    const std::optional<TZ80Player> player = ParseZ80Player(rq.Player);
    if (!player) return Failure(CannotExportTitle, DamagedPlayerMessage);

    TZXExportSizes sizes;
    sizes.PlayerLength = player->CodeLength;
    sizes.VarsLength = player->VarsLength;
    sizes.Module1Length = static_cast<int>(m1.Bytes.size());
    sizes.Module2Length = m2 ? static_cast<int>(m2->Bytes.size()) : 0;
    const TZXExportStat st = ShowZXStat(rq.Address, rq.Format, sizes);
    // The bare format contains no player and is held to the Hobeta size limit further down
    // instead.
    if (rq.Format != TZXFormat::HobetaBare && !st.Fits) return Failure(CannotExportTitle, PlayerSizeMessage);
    // May be lower than the requested address, since ShowZXStat caps it; relocation and headers
    // have to use this one.
    const int address = st.Address;
    if (stat) *stat = st;

    const std::vector<uint8_t> code = RelocateZ80Player(*player, static_cast<uint16_t>(address), rq.DisableLoop);
    const Bytes playerBytes(code.begin(), code.end());
    Bytes modules(m1.Bytes.begin(), m1.Bytes.end());
    if (m2) modules.append(m2->Bytes.begin(), m2->Bytes.end());
    // The variables lie between player and modules in memory, so their length counts here even in
    // formats that do not store them.
    const int moduleAddress = address + sizes.PlayerLength + sizes.VarsLength;
    const std::string_view playerName = m2 ? PairPlayerName : OnePlayerName;
    const std::string baseName = BaseName(rq.FileName);

    TExportResult r;
    Bytes& b = r.Bytes;
    switch (rq.Format) {
        case TZXFormat::HobetaPlayer:
        case TZXFormat::HobetaBare: {
            const bool withPlayer = rq.Format == TZXFormat::HobetaPlayer;
            // At most 255 sectors, 65280 bytes, pass the check below, so the sector count fits its
            // single byte.
            const int length = st.TotalSize;
            // The header's length and sector count cannot describe more.
            if (Sectors(length) * SectorSize >= MemorySize) return Failure(CannotExportTitle, HobetaSizeMessage);
            PutPadded(b, baseName, HobetaNameLength);
            PutByte(b, withPlayer ? 'C' : 'm');
            PutLE(b, address);
            PutLE(b, length);
            PutByte(b, 0);
            PutByte(b, Sectors(length));
            int sum = 0;
            for (std::size_t i = 0; i < 15; ++i) sum += ByteAt(b, i);
            // The checksum adds byte * 257 + index over the first 15 bytes; 105 is the sum of the
            // indexes 0 to 14. It has to be computed once exactly these bytes are written.
            PutLE(b, (sum * 257 + 105) & 0xFFFF);
            if (withPlayer) {
                b += playerBytes;
                // Hobeta stores one continuous block, so the variables' area is filled with zeros
                // to bring the modules to moduleAddress.
                b.append(sizes.VarsLength, '\0');
                b += modules;
            } else {
                b += modules;
                if (m2) {
                    // The footer records both lengths, from which the place of the second module
                    // can be found.
                    const std::vector<uint8_t> footer = TurboSoundFooter(
                        "PT3!", static_cast<uint16_t>(sizes.Module1Length), "PT3!",
                        static_cast<uint16_t>(sizes.Module2Length));
                    b.append(footer.begin(), footer.end());
                }
            }
            // Fills up whole sectors with zeros. As Sectors rounds up, nothing already written is
            // cut off.
            b.resize(HobetaHeaderSize + static_cast<std::size_t>(Sectors(length) * SectorSize), '\0');
            break;
        }
        case TZXFormat::AY: {
            const std::string& title = rq.First->Title;
            const std::string& author = rq.First->Author;
            const int lt = static_cast<int>(title.size());
            const int la = static_cast<int>(author.size());
            const int64_t ticks = rq.SongTicks;
            const int secondAddress = m2 ? moduleAddress + sizes.Module1Length : 0;
            PutText(b, "ZXAY");
            PutText(b, "EMUL");
            PutByte(b, 0);           // file version
            PutByte(b, 0);           // player version
            PutBE(b, 0);             // special player
            // Pointers in this format count from their own place in the file. This one stands at
            // 12, the title at 58, and the author follows the title and its zero at 59 + lt, hence
            // lt + 47.
            PutBE(b, lt + 47);       // author
            PutBE(b, lt + la + 46);  // misc
            PutByte(b, 0);           // songs - 1
            PutByte(b, 0);           // first song
            PutBE(b, 2);             // songs structure
            PutBE(b, 38);            // song name
            PutBE(b, 2);             // song data
            for (int c = 0; c < 4; ++c) PutByte(b, c);
            // The field has 16 bits, so longer songs are written as 65535.
            PutBE(b, ticks >= 65536 ? 65535 : static_cast<int>(std::max<int64_t>(ticks, 0)));
            PutBE(b, 0);  // fade
            // The initial register value, high byte first, hands the second module's address to
            // the player; 0 means there is none.
            PutByte(b, secondAddress >> 8);
            PutByte(b, secondAddress);
            PutBE(b, 4);  // points
            PutBE(b, 8);  // addresses
            // The stack starts at the player's address and grows down, away from the code.
            PutBE(b, address);
            PutBE(b, address + TZ80Player::InitEntry);
            PutBE(b, address + TZ80Player::PlayEntry);
            PutBE(b, address);
            PutBE(b, sizes.PlayerLength);
            // Counts from offset 48 to the player code. The 38 includes 25 characters for
            // ExportToolName and its zero, so a name of another length needs another number here
            // and in the second block.
            PutBE(b, lt + la + 38);
            PutBE(b, moduleAddress);
            // Both modules form one block, with the second directly behind the first, where
            // secondAddress expects it.
            PutBE(b, static_cast<int>(modules.size()));
            // This pointer stands 6 bytes after the first block's, which is what the -6 makes up
            // for.
            PutBE(b, lt + la + 38 + sizes.PlayerLength - 6);
            // A zero address ends the block list.
            PutBE(b, 0);
            PutText(b, title);
            PutByte(b, 0);
            PutText(b, author);
            PutByte(b, 0);
            PutText(b, ExportToolName);
            PutByte(b, 0);
            b += playerBytes;
            b += modules;
            break;
        }
        case TZXFormat::SCL: {
            PutText(b, "SINCLAIR");
            // The number of directory entries, which must match the PutSclEntry calls below.
            PutByte(b, 2);
            PutSclEntry(b, playerName, address, sizes.PlayerLength);
            PutSclEntry(b, baseName, moduleAddress, static_cast<int>(modules.size()));
            std::size_t from = b.size();
            b += playerBytes;
            PadToSector(b, from);
            from = b.size();
            b += modules;
            PadToSector(b, from);
            // The closing checksum is the plain sum of the bytes written so far, signature and
            // directory included, so it has to come last.
            uint32_t sum = 0;
            for (char c : b) sum += static_cast<uint8_t>(c);
            for (int i = 0; i < 4; ++i) PutByte(b, static_cast<int>(sum >> (8 * i)));
            break;
        }
        case TZXFormat::TAP:
            // Two code files with their own start addresses, so the gap for the variables is not
            // stored.
            PutTapFile(b, playerName, playerBytes, address);
            PutTapFile(b, baseName, modules, moduleAddress);
            break;
    }
    r.Ok = true;
    return r;
}

// Inserts the tags behind the player's fixed 16 bytes and appends the compiled module after the
// rest of the player. Because the tags push the code back, the three branches at the start have to
// be corrected afterwards.
TExportResult ExportSNDH(const TSNDHExportRequest& rq) {
    if (!rq.Module) return Failure(CannotExportTitle, ExportSizeMessage);
    const TPT3Compiled m = CompilePT3(*rq.Module);
    if (!m.Ok) return Failure(rq.FileName, ExportSizeMessage);
    const std::string_view player = rq.Player;
    // The length is tested first: it ensures that the signature and the branch words exist before
    // they are read.
    if (player.size() < SNDHFixedPart + 4 || player.substr(12, 4) != "SNDH")
        return Failure(CannotExportTitle, DamagedPlayerMessage);

    Bytes tags;
    auto tag = [&](std::string_view name, std::string_view text) {
        PutText(tags, name);
        PutText(tags, text);
        PutByte(tags, 0);
    };
    if (!rq.Module->Title.empty()) tag("TITL", rq.Module->Title);
    if (!rq.Module->Author.empty()) tag("COMM", rq.Module->Author);
    tag("CONV", ExportToolName);
    std::string_view year = rq.Year;
    while (!year.empty() && std::isspace(static_cast<unsigned char>(year.front()))) year.remove_prefix(1);
    while (!year.empty() && std::isspace(static_cast<unsigned char>(year.back()))) year.remove_suffix(1);
    if (!year.empty()) tag("YEAR", year);
    // IntFreq is in millihertz, so 48828 gives 49. The lower bound of 1 keeps the division for the
    // seconds valid.
    const int64_t hz = std::max<int64_t>(1, RoundHalfEvenDiv(std::max(rq.Module->IntFreq, 0), 1000));
    tag("TC", std::to_string(hz));
    // Uses the rounded rate that the TC tag carries, and stops at what the 16-bit TIME field can
    // hold.
    const int64_t seconds = std::min<int64_t>(65535, RoundHalfEvenDiv(std::max<int64_t>(rq.SongTicks, 0), hz));
    PutText(tags, "TIME");
    // A binary word without the closing zero of the text tags, which is why it bypasses the
    // lambda.
    PutBE(tags, static_cast<int>(seconds));
    // The 68000 needs its instructions at even addresses, so the tags may not shift the code by an
    // odd number.
    if ((SNDHFixedPart + tags.size()) % 2) PutByte(tags, 0);

    TExportResult r;
    Bytes& b = r.Bytes;
    b.assign(player.substr(0, SNDHFixedPart));
    b += tags;
    b.append(player.substr(SNDHFixedPart));
    b.append(m.Bytes.begin(), m.Bytes.end());
    for (std::size_t at : SNDHBranchDisplacements) {
        // The branches stay in place while their targets move by the length of the tags: 16 with
        // 40 bytes of tags becomes 56.
        const int d = (ByteAt(b, at) << 8 | ByteAt(b, at + 1)) + static_cast<int>(tags.size());
        b[at] = static_cast<char>((d >> 8) & 0xFF);
        b[at + 1] = static_cast<char>(d & 0xFF);
    }
    r.Ok = true;
    return r;
}

std::string SNDHFileName(const std::string& path) {
    const std::string name = FileNamePart(path);
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Extends the existing extension and keeps its case: "A.SND" becomes "A.SNDh". Other names get
    // the extension added, so "a.pt3" becomes "a.pt3.sndh".
    if (ext == ".snd") return path + "h";
    if (ext == ".sndh") return path;
    return path + ".sndh";
}

std::string ZXFileName(const std::string& path, TZXFormat format) {
    const std::string name = FileNamePart(path);
    const std::size_t dot = name.rfind('.');
    // The dot is looked for in the name alone, so one in a folder is not mistaken for an
    // extension. For "x/song.pt3" 10 - (8 - 4) = 6 characters remain, "x/song".
    const std::string stem = dot == std::string::npos || dot == 0 ? path : path.substr(0, path.size() - (name.size() - dot));
    return stem + "." + std::string(ZXFormatExtension(format));
}

// The window's own file name comes first, then the partner's; the numbered name serves when
// neither has one.
std::string ExportProposedName(const std::string& fileName, const std::string& partnerFileName, int windowNumber) {
    if (!fileName.empty()) return BaseName(fileName);
    if (!partnerFileName.empty()) return BaseName(partnerFileName);
    return std::string(ExportNameStem) + std::to_string(windowNumber);
}

}  // namespace brisko
