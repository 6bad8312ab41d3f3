// Sound Tracker (.stc) modules.
#include <array>
#include <string_view>

#include "formats/importcommon.h"
#include "formats/importers.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t DelayAt = 0;
constexpr std::size_t PositionsAt = 1;
constexpr std::size_t OrnamentsAt = 3;
constexpr std::size_t PatternTableAt = 5;
constexpr std::size_t IdentifierAt = 7;
constexpr std::size_t IdentifierSize = 18;
constexpr std::size_t SizeWordAt = 25;
constexpr std::size_t SamplesAt = 27;

constexpr int RecordCount = 16;
constexpr std::size_t SampleRecordSize = 99;  // number, 32 ticks of 3 bytes, repeat start, repeat length
constexpr std::size_t OrnamentRecordSize = 33;  // number, 32 offsets
constexpr std::size_t PatternEntrySize = 7;     // number, three channel offsets

// Identifiers that the compilers wrote instead of a title.
constexpr std::string_view CompilerIdentifiers[] = {
    "SONG BY ST COMPILE", "SONG BY MB COMPILE", "SONG BY ST-COMPILE", "SOUND TRACKER v1.1",
    "S.T.FULL EDITION  ", "S.T.FULL EDITION \x7F", "SOUND TRACKER v1.3",
};

// The raw 18 bytes are compared before any trimming, because some compiler identifiers end in
// spaces.
std::string ReadTitle(const TModuleBuffer& buf) {
    std::string id;
    for (std::size_t i = 0; i < IdentifierSize; ++i) id.push_back(static_cast<char>(buf.At(IdentifierAt + i)));
    for (std::string_view c : CompilerIdentifiers)
        if (id == c) return {};
    // Longer titles run on over the size word, which then does not match.
    std::string title = TextField(buf, IdentifierAt, IdentifierSize);
    // Padding to the full 18 columns keeps the characters from the size word in columns 19 and 20
    // even if the text came back shorter.
    title.resize(IdentifierSize, ' ');
    const uint16_t size = buf.Word(SizeWordAt);
    if (size != buf.Length) {
        // Each byte is added only if it is no control code: the low one above 31, and the high one
        // when the word is at least 8192, which is 32 * 256.
        if ((size & 0xFF) > 31) title.push_back(static_cast<char>(size & 0xFF));
        if (size > 8191) title.push_back(static_cast<char>(size >> 8));
    }
    return TrimRight(std::move(title));
}

// Codes picks the handler by code range, and the ranges cover 0x00..0xFF without a gap. 0xFF also
// lies in the Skip range, but EndsPattern claims it as the end mark. Transposition has to be set
// before a pattern is decoded, as it goes straight into the notes.
class TStcDecoder final : public TTableDecoder {
public:
    int Transposition = 0;

    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }

private:
    TGroupEnd Note(TGroup& g, uint8_t code) {
        g.Cell.Note = static_cast<int8_t>(TransposedNote(code, Transposition));
        return TGroupEnd::Note;
    }
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        // 0x70..0x7F select ornaments 0..15, and type 15 switches the envelope off in the same
        // cell.
        g.Cell.Ornament = static_cast<uint8_t>(code - 0x70);
        g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    TGroupEnd OrnamentOff(TGroup& g, uint8_t) {
        g.Cell.Ornament = 0;
        g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        // Gives types 3..14, with the period in the next byte. Envelope and ornament exclude each
        // other here, so the ornament is cleared.
        g.Cell.EnvelopeType = static_cast<uint8_t>(code - 0x80);
        g.Row.Envelope = g.In.Byte();
        g.Cell.Ornament = 0;
        return TGroupEnd::None;
    }
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        // The same as subtracting 0xA1 modulo 256: 0xA4 gives 3, while 0x8F wraps round to 238.
        g.Skip = (code + 95) & 0xFF;  // 0xA1 gives 0
        return TGroupEnd::None;
    }

    static constexpr TCode<TStcDecoder> Codes[] = {
        {0x00, 0x5F, &TStcDecoder::Note},        {0x60, 0x6F, &TStcDecoder::Sample},
        {0x70, 0x7F, &TStcDecoder::Ornament},    {0x80, 0x80, &TStcDecoder::Release},
        {0x81, 0x81, &TStcDecoder::Empty},       {0x82, 0x82, &TStcDecoder::OrnamentOff},
        {0x83, 0x8E, &TStcDecoder::Envelope},    {0x8F, 0xFF, &TStcDecoder::Skip},
    };
};

// The pattern table entry of a pattern number, searched up to the end of
// the buffer.
std::optional<std::size_t> FindPattern(const TModuleBuffer& buf, int number) {
    // Entries are found by their number byte, not by their place, and the first match wins. The
    // loop condition keeps a whole entry inside the buffer.
    for (std::size_t at = buf.Word(PatternTableAt); at + PatternEntrySize <= ModuleBufferSize; at += PatternEntrySize)
        if (buf.At(at) == number) return at;
    return std::nullopt;
}

// The first record (of 16) whose number byte is `number`.
std::optional<std::size_t> FindRecord(const TModuleBuffer& buf, std::size_t first, std::size_t size, int number) {
    for (int i = 0; i < RecordCount; ++i) {
        const std::size_t at = first + static_cast<std::size_t>(i) * size;
        if (buf.At(at) == number) return at;
    }
    return std::nullopt;
}

// The repeat values stay beside the sample because an ornament played with it needs them too.
struct TStcSample {
    TSample Sample;
    int RepeatStart = 0;
    int RepeatLength = 0;
};

std::optional<TStcSample> ReadSample(const TModuleBuffer& buf, int n) {
    // Samples count from 1 in the module but from 0 in the file, so sample 1 is the record
    // numbered 0. Ornaments are looked up without this shift.
    const std::optional<std::size_t> at = FindRecord(buf, SamplesAt, SampleRecordSize, n - 1);
    if (!at) return std::nullopt;
    TStcSample s;
    for (std::size_t t = 0; t < 32; ++t) {
        const std::size_t b = *at + 1 + 3 * t;
        s.Sample.Items[t] = DecodeProTracker1Tick(buf.At(b), buf.At(b + 1), buf.At(b + 2));
    }
    // The repeat bytes follow the number byte and 32 * 3 tick bytes: 1 + 96 = 97.
    s.RepeatStart = buf.At(*at + 97);
    s.RepeatLength = buf.At(*at + 98);
    ApplySoundTrackerRepeat(s.Sample, s.RepeatStart, s.RepeatLength);
    return s;
}

}  // namespace

bool ReadSoundTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    m.Speed = buf.At(DelayAt);
    m.Title = ReadTitle(buf);
    m.Positions.Loop = 0;

    const std::size_t positions = buf.Word(PositionsAt);
    // The count byte is one less than the number of positions, so 0 means one position and the
    // list is never empty.
    std::vector<uint64_t> keys(static_cast<std::size_t>(buf.At(positions)) + 1);
    // The low byte is the pattern number and the high byte its transposition: 0xFE03 is pattern 3
    // moved down by 2. A pattern used with two transpositions becomes two patterns.
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = buf.At(positions + 1 + 2 * i) | (buf.At(positions + 2 + 2 * i) << 8);

    TStcDecoder decoder;
    TInstrumentUse use;
    const bool ok = ReadPositions(m, keys, TPatternNumbering::ByFirstUse, "pattern and transposition pairs", ctx,
                                  [&](int number, uint64_t key) {
                                      const std::optional<std::size_t> entry = FindPattern(buf, key & 0xFF);
                                      // A position that names a pattern missing from the table
                                      // cannot be decoded, so it is refused.
                                      if (!entry) return false;
                                      decoder.Transposition = SignedByte(static_cast<uint8_t>(key >> 8));
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {buf.Word(*entry + 1), buf.Word(*entry + 3), buf.Word(*entry + 5)},
                                          decoder, &use));
                                      return true;
                                  });
    if (!ok) return false;

    for (int n = 1; n <= RecordCount; ++n) {
        if (!use.SampleUsed(n)) continue;
        // A used sample without a record leaves its slot empty, and reading goes on.
        if (std::optional<TStcSample> s = ReadSample(buf, n)) m.Samples[n].emplace(s->Sample);
    }
    const std::size_t ornaments = buf.Word(OrnamentsAt);
    // Starts at 1 because ornament 0 means none.
    for (int n = 1; n < RecordCount; ++n) {
        if (!use.OrnamentUsed(n)) continue;
        const std::optional<std::size_t> at = FindRecord(buf, ornaments, OrnamentRecordSize, n);
        if (!at) continue;
        TOrnament& o = m.Ornaments[n].emplace();
        for (std::size_t i = 0; i < 32; ++i) o.Items[i] = SignedByte(buf.At(*at + 1 + i));
        // The ornament steps along with its sample and takes that sample's repeat.
        const std::optional<TStcSample> s = ReadSample(buf, use.SampleWithOrnament(n));
        // If that sample has no record, the ornament gets a repeat start and length of 0.
        ApplySoundTrackerRepeat(o, s ? s->RepeatStart : 0, s ? s->RepeatLength : 0);
    }
    return true;
}

}  // namespace brisko
