// The containers of the ZX Spectrum and SNDH exports, built around small
// stand-in replay routines so that every byte is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ExportZX.h"
#include "formats/pt3.h"

namespace brisko {
using namespace std::string_literals;
namespace {

// The casts to uint8_t matter where char is signed: a byte such as 0xF1 would otherwise widen to a
// negative int and its sign bits would overwrite the high byte. Bytes F1 C0 read as 0xC0F1.
uint16_t Le(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
// The big-endian twin of Le, for the words of the AY and SNDH containers; the Z80 side of the
// exports stores the low byte first.
uint16_t Be(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}
// Appends the low byte first, so that Le reads the same value back. Just 16 bits of v are kept.
void PutLe(std::string& b, int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}

// A 16-byte routine with V = 100: words at offsets 0 and 5 point into the
// code, the byte at 14 is a low byte, the byte at 15 a high byte of 0x0123.
std::string StandInZ80() {
    // The operand 0x0D at offset 1 points at the byte C9, and the operand 0x10 at offset 6 points
    // just behind the 16 bytes of code, where the variables begin. Byte 10 is the setup byte.
    std::string code = {'\x21', '\x0D', '\x00', '\x18', '\x00', '\xC3', '\x10', '\x00', '\x18', '\x00',
                        '\x00', '\x00', '\x00', '\xC9', '\x05', '\x00'};
    std::string r;
    // The resource is the code length, the variables length, the code, then three relocation lists
    // that each end with 0xFFFF. The parser finds the end of the code by the first word, so 16 has
    // to match the size of the array above.
    PutLe(r, 16);
    PutLe(r, 100);
    r += code;
    // List 1 holds the offsets of whole words, which are the operand positions 1 and 6.
    PutLe(r, 1);
    PutLe(r, 6);
    PutLe(r, 0xFFFF);
    PutLe(r, 14);
    PutLe(r, 0xFFFF);
    // An entry of list 3 is a pair: the offset of the high byte and the full unrelocated value.
    // The high byte alone could not tell whether adding the address carries out of the low byte.
    PutLe(r, 15);
    PutLe(r, 0x0123);
    PutLe(r, 0xFFFF);
    return r;
}

const std::string& Z80() {
    // Kept static so that views of the string, such as the player handed to Request, stay valid
    // after the call.
    static const std::string r = StandInZ80();
    return r;
}

// Three BRA.W, "SNDH", "HDNS", two bytes of code.
std::string StandInSNDH() {
    // The displacements to be patched are the big-endian words at offsets 2, 6 and 10. "SNDH"
    // stands at 12 and "HDNS" at 16, and the tags go in between them.
    const unsigned char b[] = {0x60, 0x00, 0x00, 0x12, 0x60, 0x00, 0x00, 0x10, 0x60, 0x00, 0x00, 0x0E, 'S', 'N',
                               'D',  'H',  'H',  'D',  'N',  'S',  0x4E, 0x75};
    // The length is passed explicitly because the second byte is already zero, and a constructor
    // without it would stop there.
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// The least a test needs: one position, one pattern of four lines, one note and a sample of one
// tick. Empty strings for title and author select the cases without titles.
TModule SmallModule(const std::string& title, const std::string& author) {
    TModule m = NewModule();
    m.Title = title;
    m.Author = author;
    m.Positions.Length = 1;
    m.Positions.Value[0] = 0;
    TPattern& p = EnsurePattern(m, 0);
    p.Length = 4;
    p.Items[0].Channel[0].Note = 48;
    p.Items[0].Channel[0].Sample = 1;
    TSample& s = m.Samples[1].emplace();
    s.Length = 1;
    s.Items[0].Amplitude = 15;
    s.Items[0].MixerTone = true;
    return m;
}

// Gives the bytes the exporters are expected to embed. Tests derive lengths and offsets from its
// size, so a change in the PT3 compiler does not upset the container checks.
std::string Module(const TModule& m) {
    const TPT3Compiled c = CompilePT3(m);
    return std::string(c.Bytes.begin(), c.Bytes.end());
}

// The request keeps a pointer to m, so the module must outlive it. Address and Second are left at
// their defaults; tests that rely on this expect address 49152 and a single module.
TZXExportRequest Request(TZXFormat f, const TModule& m, std::string_view player) {
    TZXExportRequest rq;
    rq.Format = f;
    rq.FileName = "/music/song.x";
    rq.WindowTitle = "song";
    rq.First = &m;
    rq.Player = player;
    rq.SongTicks = 12;
    return rq;
}

// The address 0xC0F1 is picked for its large low byte. For list 3 it gives 0x0123 + 0xC0F1 =
// 0xC214, so the high byte becomes 0xC2, while adding the high bytes alone would give 0xC1.
TEST(ExportZX, PlayerRelocatesByItsThreeLists) {
    const auto p = ParseZ80Player(Z80());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->CodeLength, 16);
    EXPECT_EQ(p->VarsLength, 100);
    const std::vector<uint8_t> code = RelocateZ80Player(*p, 0xC0F1, true);
    EXPECT_EQ(code[1] | (code[2] << 8), 0xC0F1 + 0x0D);
    EXPECT_EQ(code[6] | (code[7] << 8), 0xC0F1 + 0x10);
    EXPECT_EQ(code[14], 0xF6);               // 0x05 + 0xF1
    EXPECT_EQ(code[15], (0x0123 + 0xC0F1) >> 8);
    // The last argument decides the setup byte at offset 10: true stores SetupNoLoop there, false
    // leaves the zero of the resource.
    EXPECT_EQ(code[10], TZ80Player::SetupNoLoop);
    EXPECT_EQ(RelocateZ80Player(*p, 0xC0F1, false)[10], 0);
}

TEST(ExportZX, MalformedPlayerResourcesAreRefused) {
    const std::string good = StandInZ80();
    EXPECT_FALSE(ParseZ80Player(""));
    // Ten bytes are the two length words and 6 of the 16 code bytes that the first word promises.
    EXPECT_FALSE(ParseZ80Player(good.substr(0, 10)));            // code cut short
    EXPECT_FALSE(ParseZ80Player(good.substr(0, good.size() - 2)));  // list 3 unterminated
    TModule m = SmallModule("", "");
    // The module is valid here, so the refusal can come from the player alone. The export reports
    // it in the result instead of failing in another way.
    const TExportResult r = ExportZX(Request(TZXFormat::TAP, m, good.substr(0, 8)));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorTitle, CannotExportTitle);
}

TEST(ExportZX, AddressIsTakenModuloAndLoweredToFit) {
    // The sizes are player code, variables, first module and second module, 5000 bytes together.
    // From 0xF000 they would end at 66440, past 65536, so the address drops to 60536, which is
    // 0xEC78.
    TZXExportSizes s{1000, 500, 3000, 500};
    EXPECT_EQ(ShowZXStat(0xF000, TZXFormat::AY, s).Address, 0x10000 - 5000);
    EXPECT_EQ(ShowZXStat(0xF000, TZXFormat::AY, s).LimitLabel, "EC78):");
    // 0x18000 wraps to 0x8000 first; 5000 bytes fit from there, so no lowering follows.
    EXPECT_EQ(ShowZXStat(0x10000 + 0x8000, TZXFormat::TAP, s).Address, 0x8000);
    // Without the player only the modules and the footer count.
    const TZXExportStat bare = ShowZXStat(0xFFFF, TZXFormat::HobetaBare, s);
    // 3000 + 500 + 16 for the footer. The player's 1500 bytes are left out.
    EXPECT_EQ(bare.TotalSize, 3516);
    EXPECT_EQ(bare.Address, 0x10000 - 3516);
    // 70000 bytes exceed the whole 64K, so no lower address can help and Fits is false.
    EXPECT_FALSE(ShowZXStat(0, TZXFormat::SCL, {40000, 0, 30000, 0}).Fits);
}

TEST(ExportZX, HintsNameEveryAddressAndMarkWhatDoesNotApply) {
    // Returns "?" for a label that is not in the list, which keeps a missing hint apart from one
    // that is present but marked "----".
    auto value = [](const TZXExportStat& st, std::string_view label) {
        for (const auto& h : st.Hints)
            if (h.Label == label) return h.Value;
        return std::string("?");
    };
    // The addresses add up in memory order: 49152 + 1500 of code gives the variables at 50652, and
    // 500 more gives the module at 51152. The zero as last size means there is no second module.
    const TZXExportStat one = ShowZXStat(49152, TZXFormat::HobetaPlayer, {1500, 500, 2000, 0});
    EXPECT_EQ(value(one, "INIT"), "49152 (#C000)");
    EXPECT_EQ(value(one, "PLAY"), "49157 (#C005)");
    EXPECT_EQ(value(one, "MUTE"), "49160 (#C008)");
    EXPECT_EQ(value(one, "Setup byte"), "49162 (#C00A)");
    EXPECT_EQ(value(one, "Current position pointer"), "49163 (#C00B)");
    EXPECT_EQ(value(one, "Variables"), "50652 (#C5DC)");
    EXPECT_EQ(value(one, "Module"), "51152 (#C7D0)");
    EXPECT_EQ(value(one, "Second module"), "----");
    const TZXExportStat pair = ShowZXStat(49152, TZXFormat::AY, {1500, 500, 2000, 300});
    EXPECT_EQ(value(pair, "Current position pointer"), "----");
    EXPECT_EQ(value(pair, "Second module"), "53152 (#CFA0)");
    EXPECT_EQ(value(pair, "Second module length"), "300");
    // Without a player nothing precedes the module, so it starts at the export address itself.
    const TZXExportStat bare = ShowZXStat(49152, TZXFormat::HobetaBare, {1500, 500, 2000, 0});
    EXPECT_EQ(value(bare, "PLAY"), "----");
    EXPECT_EQ(value(bare, "Module"), "49152 (#C000)");
}

// Hex input may carry # or 0x and use either letter case. Decimal input may have spaces around it,
// but a trailing letter refuses the whole text rather than ending the number early.
TEST(ExportZX, AddressEditsReadHexAndDecimal) {
    EXPECT_EQ(ParseHexAddress("C000"), 49152);
    EXPECT_EQ(ParseHexAddress("#c000"), 49152);
    EXPECT_EQ(ParseHexAddress("0x1F"), 31);
    EXPECT_FALSE(ParseHexAddress("G1"));
    EXPECT_FALSE(ParseHexAddress(""));
    EXPECT_EQ(ParseDecimalAddress(" 32768 "), 32768);
    EXPECT_FALSE(ParseDecimalAddress("12a"));
    EXPECT_EQ(HexAddressText(49152), "C000");
    EXPECT_EQ(DecimalAddressText(49152), "49152");
}

TEST(ExportZX, HobetaWithPlayerHeaderAndChecksum) {
    TModule m = SmallModule("T", "A");
    const std::string mod = Module(m);
    TZXExportRequest rq = Request(TZXFormat::HobetaPlayer, m, Z80());
    // The type character in the header is a capital C even though the extension is $c; the export
    // without a player has a small m.
    rq.FileName = "/music/song.$c";
    rq.Address = 0x8001;
    const TExportResult r = ExportZX(rq);
    ASSERT_TRUE(r.Ok) << r.ErrorText;
    const std::string& b = r.Bytes;
    EXPECT_EQ(b.substr(0, 9), "song    C");
    EXPECT_EQ(Le(b, 9), 0x8001);
    // The length covers code, variables and module, without the padding of the last sector.
    const int length = 16 + 100 + static_cast<int>(mod.size());
    EXPECT_EQ(Le(b, 11), length);
    EXPECT_EQ(b[13], 0);
    // A partly filled sector counts as a whole one.
    EXPECT_EQ(static_cast<uint8_t>(b[14]), (length + 255) / 256);
    int sum = 0;
    for (int i = 0; i < 15; ++i) sum += static_cast<uint8_t>(b[static_cast<std::size_t>(i)]);
    // Hobeta adds byte * 257 + index for the 15 bytes before the checksum. The indices 0 to 14 sum
    // to 105, which allows the closed form, cut to 16 bits.
    EXPECT_EQ(Le(b, 15), (sum * 257 + 105) & 0xFFFF);
    EXPECT_EQ(b.size(), 17u + 256u * static_cast<uint8_t>(b[14]));
    EXPECT_EQ(Le(b, 17 + 1), 0x8001 + 0x0D);                // relocated player
    // The variables are stored as zeros, because Hobeta holds one continuous block and the module
    // has to load right behind them.
    EXPECT_EQ(b.substr(17 + 16, 100), std::string(100, '\0'));  // variables
    EXPECT_EQ(b.substr(17 + 116, mod.size()), mod);
}

TEST(ExportZX, HobetaWithoutPlayerFillsItsSectorsAndAddsTheFooterForAPair) {
    TModule a = SmallModule("", ""), b2 = SmallModule("", "");
    // The speed is all that sets the second module apart from the first, and so what lets the
    // comparisons below tell their order.
    b2.Speed = 5;
    const std::string m1 = Module(a), m2 = Module(b2);
    TZXExportRequest rq = Request(TZXFormat::HobetaBare, a, Z80());
    rq.FileName = "tune.$m";
    const TExportResult one = ExportZX(rq);
    ASSERT_TRUE(one.Ok);
    EXPECT_EQ(one.Bytes[8], 'm');
    // The 16 bytes of the footer count in the length even for a single module, although its "02TS"
    // mark is not written.
    EXPECT_EQ(Le(one.Bytes, 11), m1.size() + 16);
    EXPECT_EQ(one.Bytes.size(), 17u + 256u * static_cast<uint8_t>(one.Bytes[14]));
    EXPECT_EQ(one.Bytes.substr(17, m1.size()), m1);
    EXPECT_EQ(one.Bytes.find("02TS"), std::string::npos);

    rq.Second = &b2;
    const TExportResult pair = ExportZX(rq);
    ASSERT_TRUE(pair.Ok);
    // The footer follows the second module directly. It has the two module lengths at 4 and 10 and
    // closes with "02TS" at 12, which makes 16 bytes.
    const std::size_t footer = 17 + m1.size() + m2.size();
    EXPECT_EQ(pair.Bytes.substr(17 + m1.size(), m2.size()), m2);
    EXPECT_EQ(pair.Bytes.substr(footer, 4), "PT3!");
    EXPECT_EQ(Le(pair.Bytes, footer + 4), m1.size());
    EXPECT_EQ(Le(pair.Bytes, footer + 10), m2.size());
    EXPECT_EQ(pair.Bytes.substr(footer + 12, 4), "02TS");
}

TEST(ExportZX, TooLargeExportsAreRefusedWithTheirMessages) {
    TModule m = SmallModule("", "");
    std::string big;
    // 0xFF00 of code and 0x0100 of variables fill the 64K exactly, leaving no byte for a module.
    // The three lists below are empty but terminated, so that the player parses and the size check
    // is reached.
    PutLe(big, 0xFF00);
    PutLe(big, 0x0100);
    big += std::string(0xFF00, '\0');
    big[4 + 10] = 0;
    PutLe(big, 0xFFFF);
    PutLe(big, 0xFFFF);
    PutLe(big, 0xFFFF);
    const TExportResult r = ExportZX(Request(TZXFormat::SCL, m, big));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.ErrorTitle, CannotExportTitle);
    EXPECT_EQ(r.ErrorText, PlayerSizeMessage);
    // Hobeta: the whole must fit 255 sectors even when it fits in memory.
    const int code = 0x10000 - static_cast<int>(Module(m).size()) - 10;
    std::string nearly;
    // Player and module together take 65526 bytes: ten less than the memory, yet 256 sectors when
    // rounded up.
    PutLe(nearly, code);
    PutLe(nearly, 0x0000);
    nearly += std::string(static_cast<std::size_t>(code), '\0');
    PutLe(nearly, 0xFFFF);
    PutLe(nearly, 0xFFFF);
    PutLe(nearly, 0xFFFF);
    const TExportResult h = ExportZX(Request(TZXFormat::HobetaPlayer, m, nearly));
    EXPECT_FALSE(h.Ok);
    EXPECT_EQ(h.ErrorText, HobetaSizeMessage);
    // The same player passes as TAP, which shows that the refusal above comes from the Hobeta
    // limit and not from the memory check.
    EXPECT_TRUE(ExportZX(Request(TZXFormat::TAP, m, nearly)).Ok);
}

TEST(ExportZX, AyFileLayout) {
    TModule a = SmallModule("Tune", "Me"), b2 = SmallModule("", "");
    const std::string m1 = Module(a), m2 = Module(b2);
    TZXExportRequest rq = Request(TZXFormat::AY, a, Z80());
    rq.Second = &b2;
    rq.Address = 0x9000;
    // More than a 16-bit word can hold; the length field is expected to stay at 65535 instead of
    // wrapping to 4464.
    rq.SongTicks = 70000;
    const TExportResult r = ExportZX(rq);
    ASSERT_TRUE(r.Ok);
    const std::string& b = r.Bytes;
    EXPECT_EQ(b.substr(0, 8), "ZXAYEMUL");
    // Lengths of "Tune" and "Me", by which the data behind the strings moves.
    const int lt = 4, la = 2;
    // AY pointers are signed big-endian offsets counted from the pointer's own position: a 2
    // stored at 18 leads to 20.
    auto target = [&](std::size_t at) { return static_cast<std::size_t>(at + static_cast<int16_t>(Be(b, at))); };
    EXPECT_EQ(b.substr(target(12), 3), "Me\0"s.substr(0, 3));
    EXPECT_EQ(b.substr(target(14), ExportToolName.size()), ExportToolName);
    EXPECT_EQ(target(18), 20u);
    EXPECT_EQ(b.substr(target(20), 5), std::string("Tune\0", 5));
    EXPECT_EQ(target(22), 24u);
    EXPECT_EQ(Be(b, 28), 65535);  // 70000 interrupts
    // The second module's address goes into bytes 32 and 33, high byte first. It lies behind 16
    // bytes of code, 100 of variables and the first module.
    const int second = 0x9000 + 16 + 100 + static_cast<int>(m1.size());
    EXPECT_EQ(static_cast<uint8_t>(b[32]), second >> 8);
    EXPECT_EQ(static_cast<uint8_t>(b[33]), second & 0xFF);
    EXPECT_EQ(target(34), 38u);
    EXPECT_EQ(Be(b, 38), 0x9000);
    EXPECT_EQ(Be(b, 40), 0x9000);
    EXPECT_EQ(Be(b, 42), 0x9005);
    EXPECT_EQ(target(36), 44u);
    EXPECT_EQ(Be(b, 44), 0x9000);
    // Just the 16 code bytes are stored in this block, not the variables; the next block therefore
    // has its own load address, 116 bytes further on.
    EXPECT_EQ(Be(b, 46), 16);
    // The 86 counts the fixed fields, the string terminators and the tool name, so a change to
    // ExportToolName can move it.
    EXPECT_EQ(target(48), 86u + lt + la);
    EXPECT_EQ(Be(b, 50), 0x9000 + 116);
    EXPECT_EQ(Be(b, 52), m1.size() + m2.size());
    EXPECT_EQ(target(54), 86u + lt + la + 16);
    // A zero address ends the list of blocks.
    EXPECT_EQ(Be(b, 56), 0);
    EXPECT_EQ(b.substr(target(48) + 16), m1 + m2);
    EXPECT_EQ(b.size(), 86u + lt + la + 16 + m1.size() + m2.size());
}

TEST(ExportZX, AyFileOfOneModuleWithoutTitles) {
    TModule a = SmallModule("", "");
    const TExportResult r = ExportZX(Request(TZXFormat::AY, a, Z80()));
    ASSERT_TRUE(r.Ok);
    // With no second module there is no address to pass, and both bytes stay zero.
    EXPECT_EQ(r.Bytes[32], 0);
    EXPECT_EQ(r.Bytes[33], 0);
    EXPECT_EQ(Be(r.Bytes, 28), 12);
    // Empty titles still take their terminators, at 58 and 59, which puts the tool name at 60.
    EXPECT_EQ(r.Bytes.substr(58, 2), std::string("\0\0", 2));
    EXPECT_EQ(r.Bytes.substr(60, ExportToolName.size()), ExportToolName);
}

TEST(ExportZX, SclImageLayoutAndChecksum) {
    TModule a = SmallModule("", "");
    const std::string m1 = Module(a);
    TZXExportRequest rq = Request(TZXFormat::SCL, a, Z80());
    // Tests a path with backslashes and a long name: the folder is dropped and the name is cut to
    // eight characters.
    rq.FileName = "C:\\zx\\averylongname.scl";
    const TExportResult r = ExportZX(rq);
    ASSERT_TRUE(r.Ok);
    const std::string& b = r.Bytes;
    // The byte after the signature is the number of files, here the player and the module. Each
    // has a 14-byte entry, so the data starts at 9 + 2 * 14 = 37.
    EXPECT_EQ(b.substr(0, 9), "SINCLAIR\x02");
    EXPECT_EQ(b.substr(9, 9), "zkplayerC");
    EXPECT_EQ(Le(b, 18), 49152);
    EXPECT_EQ(Le(b, 20), 16);
    EXPECT_EQ(b[22], 1);
    EXPECT_EQ(b.substr(23, 9), "averylonC");
    // The entry for the player is 16 bytes long, but the module's address still leaves room for
    // the 100 bytes of variables between them.
    EXPECT_EQ(Le(b, 32), 49152 + 116);
    EXPECT_EQ(Le(b, 34), m1.size());
    EXPECT_EQ(static_cast<uint8_t>(b[36]), (m1.size() + 255) / 256);
    const std::size_t data = 37;
    // The player's 16 bytes are padded to one full sector, so the module begins 256 bytes into the
    // data.
    EXPECT_EQ(b.substr(data + 256, m1.size()), m1);
    const std::size_t end = data + 256 + 256 * ((m1.size() + 255) / 256);
    ASSERT_EQ(b.size(), end + 4);
    // The last four bytes hold the little-endian sum of everything before them, signature
    // included.
    uint32_t sum = 0;
    for (std::size_t i = 0; i < end; ++i) sum += static_cast<uint8_t>(b[i]);
    EXPECT_EQ(Le(b, end) | (Le(b, end + 2) << 16), sum);
}

TEST(ExportZX, TapImageBlocks) {
    TModule a = SmallModule("", ""), b2 = SmallModule("", "");
    const std::string m1 = Module(a), m2 = Module(b2);
    TZXExportRequest rq = Request(TZXFormat::TAP, a, Z80());
    rq.Second = &b2;
    rq.FileName = "x/pair.tap";
    const TExportResult r = ExportZX(rq);
    ASSERT_TRUE(r.Ok);
    const std::string& b = r.Bytes;
    // Checks one tape block and returns the offset of the next. The length word counts the flag
    // and the checksum, and the checksum makes the XOR over all counted bytes zero.
    auto checkBlock = [&](std::size_t at, std::size_t length) {
        EXPECT_EQ(Le(b, at), length);
        uint8_t x = 0;
        for (std::size_t i = 0; i < length; ++i) x ^= static_cast<uint8_t>(b[at + 2 + i]);
        EXPECT_EQ(x, 0) << "block at " << at;
        return at + 2 + length;
    };
    // A header is 19 bytes: flag, 17 bytes of fields and checksum. A data block adds two bytes to
    // its contents, hence 18 for the 16 bytes of code.
    std::size_t at = checkBlock(0, 19);
    EXPECT_EQ(b.substr(2, 12), std::string("\0\x03tsplayer  ", 12));
    EXPECT_EQ(Le(b, 14), 16);
    EXPECT_EQ(Le(b, 16), 49152);
    EXPECT_EQ(Le(b, 18), 0x8000);
    at = checkBlock(at, 18);
    // The returned offset is already past the block, so 18 back is its flag byte; 0xFF marks data
    // and 0 a header.
    EXPECT_EQ(static_cast<uint8_t>(b[at - 18]), 0xFF);
    const std::size_t header2 = at;
    at = checkBlock(at, 19);
    EXPECT_EQ(b.substr(header2 + 4, 10), "pair      ");
    EXPECT_EQ(Le(b, header2 + 14), m1.size() + m2.size());
    EXPECT_EQ(Le(b, header2 + 16), 49152 + 116);
    const std::size_t data2 = at;
    at = checkBlock(at, m1.size() + m2.size() + 2);
    EXPECT_EQ(b.substr(data2 + 3, m1.size() + m2.size()), m1 + m2);
    // Nothing may follow the fourth block.
    EXPECT_EQ(at, b.size());
}

TEST(ExportZX, ModulesTooLargeToCompileShowTheSizeMessage) {
    TModule m = SmallModule("", "");
    m.Positions.Length = MaxPatternNumber + 1;
    for (int p = 0; p <= MaxPatternNumber; ++p) {
        m.Positions.Value[static_cast<std::size_t>(p)] = p;
        TPattern& pat = EnsurePattern(m, p);
        pat.Length = MaxPatternLength;
        for (int i = 0; i < MaxPatternLength; ++i)
            for (int c = 0; c < 3; ++c) {
                TChannelLine& cell = pat.Items[static_cast<std::size_t>(i)].Channel[static_cast<std::size_t>(c)];
                // Notes vary with line, pattern and channel, so the compiler finds little to share
                // or pack. The volume stays within 1 to 15, as 0 would mean that the line sets
                // none.
                cell.Note = static_cast<int8_t>((i * 7 + p + 13 * c) % NoteCount);
                cell.Volume = static_cast<uint8_t>(1 + (i + p + c) % 15);
            }
    }
    // The rest of the test has a meaning just when the module really is too large, so this has to
    // hold first.
    ASSERT_FALSE(CompilePT3(m).Ok) << CompilePT3(m).Bytes.size();
    const TExportResult r = ExportZX(Request(TZXFormat::TAP, m, Z80()));
    EXPECT_FALSE(r.Ok);
    // The title of this message is the request's window title, while the SNDH export below shows
    // its file name.
    EXPECT_EQ(r.ErrorTitle, "song");
    EXPECT_EQ(r.ErrorText, ExportSizeMessage);
    const std::string player = StandInSNDH();
    const TExportResult s = ExportSNDH({&m, "big.sndh", "", player, 0});
    EXPECT_FALSE(s.Ok);
    EXPECT_EQ(s.ErrorTitle, "big.sndh");
}

TEST(ExportSNDH, TagsBetweenTheHeadersAndPatchedBranches) {
    TModule m = SmallModule("My tune", "Someone");
    m.IntFreq = 50000;
    const std::string mod = Module(m);
    const std::string player = StandInSNDH();
    // 50 * 125 interrupts at 50 Hz are 125 seconds, the 0x7D behind TIME. The spaces around the
    // year are to be trimmed.
    TSNDHExportRequest rq{&m, "a.sndh", "  1987 ", player, 50 * 125};
    const TExportResult r = ExportSNDH(rq);
    ASSERT_TRUE(r.Ok);
    const std::string& b = r.Bytes;
    // The zero after TIME is not a terminator but the high byte of a big-endian word of seconds.
    std::string tags = "TITLMy tune"s + '\0' + "COMMSomeone" + '\0' + "CONV" + std::string(ExportToolName) + '\0' +
                       "YEAR1987" + '\0' + "TC50" + '\0' + "TIME" + '\0' + '\x7D';
    // The tags are padded to an even size so that the 68000 code behind them stays on an even
    // address.
    if (tags.size() % 2) tags += '\0';
    EXPECT_EQ(b.substr(12, 4), "SNDH");
    EXPECT_EQ(b.substr(16, tags.size()), tags);
    EXPECT_EQ(b.substr(16 + tags.size(), 6), "HDNS\x4E\x75");
    EXPECT_EQ(b.substr(16 + tags.size() + 6), mod);
    // The tags push the code away from the branches, so each displacement grows by their padded
    // size.
    EXPECT_EQ(Be(b, 2), 0x12 + tags.size());
    EXPECT_EQ(Be(b, 6), 0x10 + tags.size());
    EXPECT_EQ(Be(b, 10), 0x0E + tags.size());
    EXPECT_EQ(b.size() % 2, mod.size() % 2);
}

TEST(ExportSNDH, UntitledModuleWritesOnlyTheToolRateAndTime) {
    TModule m = SmallModule("", "");
    // 48828 thousandths of a hertz round to 49, and 49 * 3 interrupts then give 3 seconds.
    m.IntFreq = 48828;  // TC49
    const std::string player = StandInSNDH();
    TSNDHExportRequest rq{&m, "a.sndh", "", player, 49 * 3};
    const TExportResult r = ExportSNDH(rq);
    ASSERT_TRUE(r.Ok);
    const std::string expected = "CONV"s + std::string(ExportToolName) + '\0' + "TC49" + '\0' + "TIME" + '\0' + '\x03';
    EXPECT_EQ(r.Bytes.substr(16, expected.size()), expected);
    EXPECT_EQ(r.Bytes.find("TITL"), std::string::npos);
    EXPECT_EQ(r.Bytes.find("YEAR"), std::string::npos);
    EXPECT_EQ(r.Bytes.substr(16 + expected.size() + (expected.size() % 2), 4), "HDNS");
}

TEST(ExportSNDH, FileNamesAndProposals) {
    // A .snd ending is completed to .sndh and .SNDH is kept as typed; another extension stays and
    // .sndh is added behind it.
    EXPECT_EQ(SNDHFileName("song.snd"), "song.sndh");
    EXPECT_EQ(SNDHFileName("song.SNDH"), "song.SNDH");
    EXPECT_EQ(SNDHFileName("song.pt3"), "song.pt3.sndh");
    EXPECT_EQ(SNDHFileName("song"), "song.sndh");
    // Here the extension is replaced, and the dot in the folder name must not be taken for one.
    EXPECT_EQ(ZXFileName("dir.x/song.pt3", TZXFormat::HobetaPlayer), "dir.x/song.$c");
    EXPECT_EQ(ZXFileName("song", TZXFormat::TAP), "song.tap");
    // The first path that is not empty gives the name; the number serves when both are empty.
    EXPECT_EQ(ExportProposedName("/a/b/tune.pt3", "", 3), "tune");
    EXPECT_EQ(ExportProposedName("", "/a/partner.zk2", 3), "partner");
    EXPECT_EQ(ExportProposedName("", "", 3), "VODIModule3");
    EXPECT_EQ(OverwriteQuestion("x.tap"), "File 'x.tap' exists. Overwrite?");
    EXPECT_EQ(ZXFormatForExtension(".$M"), TZXFormat::HobetaBare);
    EXPECT_EQ(ZXFormatExtension(TZXFormat::SCL), "scl");
    EXPECT_FALSE(ZXFormatForExtension("wav"));
}

}  // namespace
}  // namespace brisko
