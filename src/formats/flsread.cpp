// Flash Tracker (.fls) modules.
//
// The files are memory images whose pointers hold addresses; the
// preparation finds the address the image was saved from and turns them into
// offsets.
#include <algorithm>

#include "formats/importcommon.h"
#include "formats/importers2.h"
#include "formats/loader.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets (after preparation).
constexpr std::size_t PositionsAt = 0;    // delay, then pattern numbers ended by 0
constexpr std::size_t OrnamentTableAt = 2;  // one word per ornament, entry n - 1 for ornament n
constexpr std::size_t SampleTableAt = 4;    // 4-byte entries: repeat start, repeat length, data offset
// Pattern numbers start at 1 because 0 ends the position list, so the first entry sits at byte 6,
// right behind the three header words.
constexpr std::size_t PatternEntrySize = 6;  // pattern p's three channel offsets at 6p
constexpr std::size_t SampleEntrySize = 4;
constexpr int InstrumentCount = 15;
constexpr int Ticks = 32;

// Stores the low byte first; a word that would not fit wholly inside the buffer is dropped.
void PutWord(TModuleBuffer& buf, std::size_t at, uint16_t w) {
    if (at + 1 >= ModuleBufferSize) return;
    buf.Bytes[at] = static_cast<uint8_t>(w);
    buf.Bytes[at + 1] = static_cast<uint8_t>(w >> 8);
}

// For every offset, where a walk over channel events from it meets 0xFF
// (one byte per event, two for the envelope codes), or the buffer size when
// it never does.
std::vector<uint32_t> WalkEnds(const TModuleBuffer& buf, std::size_t length) {
    std::vector<uint32_t> end(length + 2, static_cast<uint32_t>(ModuleBufferSize));
    // Going backwards means end[next] is already known, so one pass answers for every offset.
    for (std::size_t i = length; i-- > 0;) {
        const uint8_t b = buf.At(i);
        // An envelope code's operand is stepped over even when it is 0xFF: for the bytes 82 FF FF
        // at offset 0 the walk from 0 ends at 2, while the walk from 1 ends at 1.
        const std::size_t next = i + (b >= 0x82 && b <= 0x8E ? 2 : 1);
        if (b == 0xFF)
            end[i] = static_cast<uint32_t>(i);
        else if (next < length)
            end[i] = end[next];
    }
    return end;
}

bool Between(long v, long low, long high) { return v >= low && v <= high; }

// Turns channel bytes into cells through the Codes table; the handlers for notes, samples,
// releases and empty lines are inherited. The byte lengths used here must agree with WalkEnds,
// which steps over the same events without decoding them.
class TFlsDecoder final : public TTableDecoder {
public:
    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }

private:
    // An ornament and an envelope replace each other: this sets envelope type 15, as the Fast
    // Tracker reader does for its envelope-off code, and Envelope clears the ornament.
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        g.Cell.Ornament = static_cast<uint8_t>(code - 0x70);
        g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        g.Cell.EnvelopeType = static_cast<uint8_t>(code - 0x80);
        g.Row.Envelope = g.In.Byte();
        g.Cell.Ornament = 0;
        return TGroupEnd::None;
    }
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        // Equals code - 0xA1 wrapped to a byte: 0xA1 gives 0, 0xA4 gives 3, and codes below 0xA1
        // wrap to large skips, 0x8F giving 238.
        g.Skip = (code + 95) & 0xFF;
        return TGroupEnd::None;
    }

    static constexpr TCode<TFlsDecoder> Codes[] = {
        {0x00, 0x5F, &TFlsDecoder::Note},     {0x60, 0x6F, &TFlsDecoder::Sample},
        {0x70, 0x7F, &TFlsDecoder::Ornament}, {0x80, 0x80, &TFlsDecoder::Release},
        {0x81, 0x81, &TFlsDecoder::Empty},    {0x82, 0x8E, &TFlsDecoder::Envelope},
        {0x8F, 0xFF, &TFlsDecoder::Skip},
    };
};

// The raw repeat values are kept beside the sample because an ornament played with it needs them
// too.
struct TFlsSample {
    TSample Sample;
    int RepeatStart = 0;
    int RepeatLength = 0;
};

// Accepts 1 to 16, one more than the ornaments, since codes 0x60 to 0x6F select sixteen samples.
// Other numbers give nullopt, which callers must handle.
std::optional<TFlsSample> ReadSample(const TModuleBuffer& buf, int n) {
    if (n < 1 || n > InstrumentCount + 1) return std::nullopt;
    const std::size_t entry = buf.Word(SampleTableAt) + SampleEntrySize * static_cast<std::size_t>(n - 1);
    const std::size_t at = buf.Word(entry + 2);
    TFlsSample s;
    for (std::size_t t = 0; t < Ticks; ++t)
        s.Sample.Items[t] = DecodeProTracker1Tick(buf.At(at + 3 * t), buf.At(at + 3 * t + 1), buf.At(at + 3 * t + 2));
    s.RepeatStart = buf.At(entry);
    s.RepeatLength = buf.At(entry + 1);
    ApplySoundTrackerRepeat(s.Sample, s.RepeatStart, s.RepeatLength);
    return s;
}

}  // namespace

void PrepareFlashTrackerModule(TModuleBuffer& buf, int& code) {
    const long length = static_cast<long>(buf.Length);
    const std::vector<uint32_t> ends = WalkEnds(buf, buf.Length);
    const auto walkEnd = [&](long p) -> long { return p >= 0 && p < length ? ends[static_cast<std::size_t>(p)] : -1; };
    // Tries each candidate address from the highest down and takes the first that passes every
    // check. Starting 16 below the stored word keeps the ornament table's offset at 16 or more.
    for (long n = static_cast<long>(buf.Word(OrnamentTableAt)) - 16; n >= 0; --n) {
        // Offset of the first sample's data pointer; the word 4 bytes before it is the last
        // ornament's pointer. With a stored 0x8050 and n = 0x8000, these are at 0x52 and 0x4E.
        const long s = buf.Word(SampleTableAt) - n + 2;
        if (!Between(s, 8, length - 1)) continue;
        const long firstSample = buf.Word(static_cast<std::size_t>(s)) - n;
        const long lastOrnament = buf.Word(static_cast<std::size_t>(s - 4)) - n;
        // The last ornament's 32 bytes must lie directly before the first sample's data.
        if (!Between(firstSample, 8, length - 1) || !Between(lastOrnament, 6, length - 1) ||
            firstSample - lastOrnament != 32)
            continue;
        // Pattern 1's channel A must follow the 0 that ends the position list, and its 0xFF must
        // lie directly before channel B.
        const long channelB = buf.Word(8) - n;
        const long channelA = buf.Word(6) - n;
        if (!Between(channelB, 22, length - 1) || !Between(channelA, 21, length - 1) ||
            buf.At(static_cast<std::size_t>(channelA - 1)) != 0)
            continue;
        if (walkEnd(channelA) != channelB - 1) continue;

        const auto base = static_cast<uint16_t>(n);
        // Both bounds are taken before the loops, which overwrite the header words they come from.
        const std::size_t samples = static_cast<uint16_t>(buf.Word(SampleTableAt) - base);
        const std::size_t positions = static_cast<uint16_t>(buf.Word(PositionsAt) - base);
        // Everything before the sample table is pointer words: header, pattern entries and
        // ornament table.
        for (std::size_t at = 0; at + 1 < samples && at + 1 < ModuleBufferSize; at += 2)
            PutWord(buf, at, static_cast<uint16_t>(buf.Word(at) - base));
        // Only the second word of a sample entry is a pointer; the first holds the repeat bytes
        // and stays as it is.
        for (std::size_t at = samples; at + SampleEntrySize <= positions && at + 3 < ModuleBufferSize;
             at += SampleEntrySize)
            PutWord(buf, at + 2, static_cast<uint16_t>(buf.Word(at + 2) - base));
        return;
    }
    // No address fitted, so the buffer is left unchanged and the format code becomes text.
    code = FormatText;
}

bool ReadFlashTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    const std::size_t positions = buf.Word(PositionsAt);
    m.Speed = buf.At(positions);
    m.Positions.Loop = 0;

    std::vector<uint64_t> keys;
    // May collect one entry more than MaxPositions, so that an overlong list still shows as too
    // long.
    for (std::size_t at = positions + 1; buf.At(at) != 0 && keys.size() <= MaxPositions && at < ModuleBufferSize; ++at)
        keys.push_back(buf.At(at));

    TFlsDecoder decoder;
    TInstrumentUse use;
    // Decoding the patterns also fills `use`, so this has to come before the instruments are
    // loaded.
    const bool ok = ReadPositions(m, keys, TPatternNumbering::KeepWhenPossible, "patterns", ctx,
                                  [&](int number, uint64_t key) {
                                      const std::size_t entry = PatternEntrySize * key;
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {buf.Word(entry), buf.Word(entry + 2), buf.Word(entry + 4)},
                                          decoder, &use));
                                      return true;
                                  });
    if (!ok) return false;

    for (int n = 1; n <= InstrumentCount + 1; ++n)
        if (use.SampleUsed(n))
            if (std::optional<TFlsSample> s = ReadSample(buf, n)) m.Samples[n].emplace(s->Sample);
    for (int n = 1; n <= InstrumentCount; ++n) {
        if (!use.OrnamentUsed(n)) continue;
        TOrnament& o = m.Ornaments[n].emplace();
        // Two lookups: the header word gives the table, whose entry gives the data. Ornament 3
        // reads its offset from table + 4.
        const std::size_t at = buf.Word(buf.Word(OrnamentTableAt) + 2 * static_cast<std::size_t>(n - 1));
        for (std::size_t i = 0; i < Ticks; ++i) o.Items[i] = SignedByte(buf.At(at + i));
        // The ornament steps along with its sample and takes its repeat.
        const std::optional<TFlsSample> s = ReadSample(buf, use.SampleWithOrnament(n));
        ApplySoundTrackerRepeat(o, s ? s->RepeatStart : 0, s ? s->RepeatLength : 0);
    }
    return true;
}

}  // namespace brisko
