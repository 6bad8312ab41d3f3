// Sound Tracker Pro (.stp) modules.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "formats/importcommon.h"
#include "formats/importers.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t DelayAt = 0;
// The offsets stored here and in the three table fields below are used as they stand; only the
// entries inside the tables go through the pointer lambda, which subtracts the load address.
constexpr std::size_t PositionsAt = 1;
constexpr std::size_t PatternTableAt = 3;
constexpr std::size_t OrnamentTableAt = 5;
constexpr std::size_t SampleTableAt = 7;
constexpr std::size_t IdentifierAt = 10;
constexpr std::size_t TitleAt = 38;
constexpr std::size_t TitleSize = 25;
constexpr std::string_view TitledIdentifier = "KSA SOFTWARE COMPILATION OF ";

constexpr int InstrumentCount = 15;
constexpr std::size_t HeaderSize = 10;
// A titled header ends at 38 + 25 = 63, because the 28 characters of TitledIdentifier fill bytes
// 10 to 37 and the title follows directly.
constexpr std::size_t TitledHeaderSize = TitleAt + TitleSize;

// Some files are memory images saved after the player had turned the
// pointers of the pattern, ornament and sample tables into addresses: then
// every pattern pointer lies past the end of the file. The first pattern's
// data directly follows the header, which gives the load address.
uint16_t TableBase(const TModuleBuffer& buf, std::size_t patterns, std::span<const uint64_t> keys, bool titled) {
    std::size_t lowest = ModuleBufferSize;
    for (uint64_t key : keys)
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t p = buf.Word(patterns + (key & 0xFF) + 2 * c);
            // One pointer inside the file shows that the table holds plain offsets, so nothing has
            // to be subtracted.
            if (p < buf.Length) return 0;
            lowest = std::min(lowest, p);
        }
    const std::size_t header = titled ? TitledHeaderSize : HeaderSize;
    // A lowest pointer of 0x803F in a titled file gives 0x803F - 63 = 0x8000. One below the header
    // size would make the subtraction wrap, so it yields 0, as does an empty position list.
    return lowest < ModuleBufferSize && lowest >= header ? static_cast<uint16_t>(lowest - header) : 0;
}

// Turns the codes of a channel stream into cells. The clearsGlide_ flag lasts for one group, while
// glide_ outlives it, so that EndGroup can repeat a running slide on later notes of the same
// channel.
class TStpDecoder final : public TTableDecoder {
public:
    // Has to be set before a pattern is decoded, because Note applies it to each note as it is
    // read.
    int Transposition = 0;

    // Every channel stream ends with 0x00; channel A's ends the pattern.
    bool EndsPattern(uint8_t code) const override { return code == 0x00; }
    void BeginGroup(TGroup&) override { clearsGlide_ = false; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }
    void EndGroup(TGroup& g, TGroupEnd end) override;

private:
    // Codes that stop a running glide when they come in a group.
    void StopsGlide() { clearsGlide_ = true; }

    // Codes 0x01 to 0x60 give notes 0 to 95 before transposition, and a note ends its group.
    TGroupEnd Note(TGroup& g, uint8_t code) {
        g.Cell.Note = static_cast<int8_t>(TransposedNote(code - 1, Transposition));
        return TGroupEnd::Note;
    }
    TGroupEnd Sample(TGroup& g, uint8_t code) {
        g.Cell.Sample = static_cast<uint8_t>(code - 0x60);
        return TGroupEnd::None;
    }
    // Selects ornaments 0 to 15 and also stores envelope type 15, the value EnvelopeOff uses, so
    // an ornament code ends an envelope too.
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        g.Cell.Ornament = static_cast<uint8_t>(code - 0x70);
        g.Cell.EnvelopeType = 15;
        StopsGlide();
        return TGroupEnd::None;
    }
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        g.Skip = code - 0x80;
        return TGroupEnd::None;
    }
    TGroupEnd EnvelopeOff(TGroup& g, uint8_t) {
        g.Cell.EnvelopeType = 15;
        g.Cell.Ornament = 0;
        StopsGlide();
        return TGroupEnd::None;
    }
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        // The low digit is the type, so 0xC8 gives 8. 0xCF would give 15, which EnvelopeOff
        // stores, and is therefore mapped to 7.
        g.Cell.EnvelopeType = static_cast<uint8_t>(code == 0xCF ? 7 : code - 0xC0);
        // The period is the byte behind the code; it must be consumed here, or it would be taken
        // for the next code.
        g.Row.Envelope = g.In.Byte();
        g.Cell.Ornament = 0;
        StopsGlide();
        return TGroupEnd::None;
    }
    TGroupEnd Glide(TGroup& g, uint8_t) {
        const int step = SignedByte(g.In.Byte());
        // Remembered for the channel as well as written to the cell. A step of 0 only raises the
        // flag and leaves the stop command to EndGroup.
        glide_[static_cast<std::size_t>(g.Channel)] = step;
        if (step == 0)
            StopsGlide();
        else
            SetGlide(g.Cell, step);
        return TGroupEnd::None;
    }
    TGroupEnd Volume(TGroup& g, uint8_t code) {
        // The scale runs backwards: 0xF1 gives volume 15 and 0xFF gives 1.
        g.Cell.Volume = static_cast<uint8_t>(256 - code);
        return TGroupEnd::None;
    }

    // The sign picks the command and the size becomes the parameter: a step of -5 gives command 2
    // with parameter 5.
    static void SetGlide(TChannelLine& cell, int step) {
        cell.Command = step > 0 ? 1 : 2;
        cell.CommandDelay = 1;
        cell.CommandParam = static_cast<uint8_t>(std::min(std::abs(step), 255));
    }

    // The ranges cover 0x01 to 0xFF without gap or overlap; 0x00 is left to EndsPattern.
    static constexpr TCode<TStpDecoder> Codes[] = {
        {0x01, 0x60, &TStpDecoder::Note},     {0x61, 0x6F, &TStpDecoder::Sample},
        {0x70, 0x7F, &TStpDecoder::Ornament}, {0x80, 0xBF, &TStpDecoder::Skip},
        {0xC0, 0xC0, &TStpDecoder::EnvelopeOff}, {0xC1, 0xCF, &TStpDecoder::Envelope},
        {0xD0, 0xDF, &TStpDecoder::Release},  {0xE0, 0xEF, &TStpDecoder::Empty},
        {0xF0, 0xF0, &TStpDecoder::Glide},    {0xF1, 0xFF, &TStpDecoder::Volume},
    };

    std::array<int, 3> glide_{};  // the running glide of each channel
    bool clearsGlide_ = false;
};

// A note restarts the slide in the module's player, so a running glide is
// written again on every note line it covers; ornament, envelope and glide
// stop codes end it.
void TStpDecoder::EndGroup(TGroup& g, TGroupEnd end) {
    int& glide = glide_[static_cast<std::size_t>(g.Channel)];
    // A note halts the slide by itself, so a stop code beside it only clears the stored glide. A
    // command already in the cell wins over a repeated glide.
    if (end == TGroupEnd::Note) {
        if (clearsGlide_)
            glide = 0;
        else if (glide != 0 && g.Cell.Command == 0)
            SetGlide(g.Cell, glide);
    } else if (clearsGlide_) {
        // Without a note the slide would run on, so command 1 with delay 0 and parameter 0 is
        // written to halt it.
        glide = 0;
        if (g.Cell.Command == 0) {
            g.Cell.Command = 1;
            g.Cell.CommandDelay = 0;
            g.Cell.CommandParam = 0;
        }
    }
}

TSample ReadSample(const TModuleBuffer& buf, std::size_t at, bool& ok) {
    TSample s;
    const uint8_t loop = buf.At(at);
    const uint8_t length = buf.At(at + 1);
    // Bit 7 of the loop byte marks a sample without a loop. It may even have length 0 and then
    // consists of just the silent tick added below.
    const bool noLoop = loop & 0x80;
    // Lengths and loops outside the module's limits leave the sample out.
    ok = (noLoop || (loop <= 63 && length > 0)) && length <= MaxSampleLength;
    if (!ok) return s;
    for (std::size_t t = 0; t < length; ++t) {
        const std::size_t b = at + 2 + 4 * t;
        const uint8_t b0 = buf.At(b), b1 = buf.At(b + 1);
        TSampleTick& k = s.Items[t];
        k.Amplitude = b0 & 0x0F;
        // A set bit switches off: bit 4 mutes the tone and bit 7 the noise.
        k.MixerTone = (b0 & 0x10) == 0;
        k.MixerNoise = (b0 & 0x80) == 0;
        k.EnvelopeEnabled = b1 & 0x01;
        if (k.EnvelopeEnabled || k.MixerNoise) k.EnvNoiseShift = Signed5(b1 >> 1);
        k.ToneShift = static_cast<int16_t>(buf.Word(b + 2));
    }
    if (noLoop) {
        // One silent tick after the end; a full sample gives up its last tick for it.
        const int last = std::min<int>(length, MaxSampleLength - 1);
        // With length 10 the silent tick goes to index 10, the loop points at it and the length
        // becomes 11.
        s.Items[static_cast<std::size_t>(last)] = TSampleTick{};
        s.Loop = static_cast<uint8_t>(last);
        s.Length = static_cast<uint8_t>(last + 1);
    } else {
        // A loop behind the end is cut below it, as the module needs.
        s.Length = length;
        // A loop of 12 in a sample of 8 ticks becomes 7. The length is above 0 here, since ok
        // required it.
        s.Loop = std::min<uint8_t>(loop, static_cast<uint8_t>(length - 1));
    }
    return s;
}

}  // namespace

bool ReadSoundTrackerProModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    m.Speed = buf.At(DelayAt);
    bool titled = true;
    for (std::size_t i = 0; i < TitledIdentifier.size(); ++i)
        titled = titled && buf.At(IdentifierAt + i) == static_cast<uint8_t>(TitledIdentifier[i]);
    m.Title = titled ? TextField(buf, TitleAt, TitleSize) : std::string();

    const std::size_t positions = buf.Word(PositionsAt);
    // The list starts with a count and a loop byte, then has two bytes per position: the offset
    // into the pattern table and the transposition. Both go into the key, so one pattern at two
    // transpositions has two keys.
    std::vector<uint64_t> keys(buf.At(positions));
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = buf.At(positions + 2 + 2 * i) | (buf.At(positions + 3 + 2 * i) << 8);

    const std::size_t patterns = buf.Word(PatternTableAt);
    const uint16_t base = TableBase(buf, patterns, keys, titled);
    // With base 0x8000 an entry of 0x8A00 becomes 0x0A00; with base 0 it stays as it is.
    const auto pointer = [&](std::size_t at) -> std::size_t { return static_cast<uint16_t>(buf.Word(at) - base); };
    TStpDecoder decoder;
    // Filled while the patterns are decoded, so the ornament and sample loops below have to come
    // after ReadPositions.
    TInstrumentUse use;
    const bool ok = ReadPositions(m, keys, TPatternNumbering::ByFirstUse, "pattern and transposition pairs", ctx,
                                  [&](int number, uint64_t key) {
                                      const std::size_t entry = patterns + (key & 0xFF);
                                      decoder.Transposition = SignedByte(static_cast<uint8_t>(key >> 8));
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {pointer(entry), pointer(entry + 2), pointer(entry + 4)},
                                          decoder, &use));
                                      return true;
                                  });
    if (!ok) return false;
    SetLoopPosition(m, buf.At(positions + 1));

    const std::size_t ornaments = buf.Word(OrnamentTableAt);
    for (int n = 1; n <= InstrumentCount; ++n) {
        if (!use.OrnamentUsed(n)) continue;
        // This table has an entry for ornament 0, so ornament n sits at 2 * n, while the sample
        // table begins with sample 1.
        const std::size_t at = pointer(ornaments + 2 * static_cast<std::size_t>(n));
        TOrnament& o = m.Ornaments[n].emplace();
        o.Length = buf.At(at + 1);
        // The inner maximum keeps a length of 0 from giving a loop of -1.
        o.Loop = std::min<int>(buf.At(at), std::max(0, o.Length - 1));
        for (int i = 0; i < o.Length; ++i) o.Items[static_cast<std::size_t>(i)] = SignedByte(buf.At(at + 2 + i));
    }
    const std::size_t samples = buf.Word(SampleTableAt);
    for (int n = 1; n <= InstrumentCount; ++n) {
        if (!use.SampleUsed(n)) continue;
        bool fits = false;
        TSample s = ReadSample(buf, pointer(samples + 2 * static_cast<std::size_t>(n - 1)), fits);
        if (fits) m.Samples[n].emplace(s);
    }
    return true;
}

}  // namespace brisko
