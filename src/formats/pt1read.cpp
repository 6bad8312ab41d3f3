// Pro Tracker 1 (.pt1) modules.
#include <algorithm>

#include "formats/importcommon.h"
#include "formats/importers.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t DelayAt = 0;
constexpr std::size_t PositionCountAt = 1;
constexpr std::size_t LoopAt = 2;
// Word n - 1 belongs to sample n: sample 1 has its offset at 3 and sample 16 at 33, right before
// the ornament words.
constexpr std::size_t SampleOffsetsAt = 3;    // samples 1..16
constexpr std::size_t OrnamentOffsetsAt = 35;  // ornaments 0..15
constexpr std::size_t PatternTableAt = 67;
constexpr std::size_t TitleAt = 69;
constexpr std::size_t TitleSize = 30;
constexpr std::size_t PositionsAt = 99;

constexpr int SampleCount = 16;
constexpr int OrnamentCount = 16;

// The handlers defined here return None, so a group goes on to its next code; it is codes handled
// by the base class, such as a note, that end it.
class TPt1Decoder final : public TTableDecoder {
public:
    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }

private:
    uint8_t& CurrentOrnament(const TGroup& g) { return ornament_[static_cast<std::size_t>(g.Channel)]; }

    // Type 15, envelope off, is filled in only when the group has set no type yet: after 0x8C the
    // cell keeps envelope 11, whichever ornament follows.
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        CurrentOrnament(g) = static_cast<uint8_t>(code - 0x70);
        g.Cell.Ornament = CurrentOrnament(g);
        if (g.Cell.EnvelopeType == 0) g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    TGroupEnd EnvelopeOff(TGroup& g, uint8_t) {
        g.Cell.EnvelopeType = 15;
        g.Cell.Ornament = CurrentOrnament(g);
        return TGroupEnd::None;
    }
    // 0x82..0x8F give types 1..14. The period is the word after the code and must be taken here,
    // or its two bytes would be read as codes. It goes to the row, so the channels of a line share
    // one period.
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        g.Cell.EnvelopeType = static_cast<uint8_t>(code - 0x81);
        g.Cell.Ornament = CurrentOrnament(g);
        g.Row.Envelope = g.In.Word();
        return TGroupEnd::None;
    }
    TGroupEnd Speed(TGroup& g, uint8_t code) {
        g.Cell.Command = 11;
        g.Cell.CommandParam = static_cast<uint8_t>(code - 0x91);
        return TGroupEnd::None;
    }
    // 0xB0 gives 15 and 0xA2 gives 1; 0xA1 would give 0 and is raised to 1.
    TGroupEnd Volume(TGroup& g, uint8_t code) {
        g.Cell.Volume = static_cast<uint8_t>(std::max(1, code - 0xA1));
        return TGroupEnd::None;
    }
    // Counts the lines after the group's own: 0xB1 gives 0, a group on every line, and 0xB4 gives
    // 3, a group every fourth line.
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        g.Skip = code - 0xB1;
        return TGroupEnd::None;
    }

    // The ranges cover every byte without a gap. The handlers above subtract the start of their
    // range (or one less, for envelopes), so a range and its handler must change together.
    static constexpr TCode<TPt1Decoder> Codes[] = {
        {0x00, 0x5F, &TPt1Decoder::Note},        {0x60, 0x6F, &TPt1Decoder::Sample},
        {0x70, 0x7F, &TPt1Decoder::Ornament},    {0x80, 0x80, &TPt1Decoder::Release},
        {0x81, 0x81, &TPt1Decoder::EnvelopeOff}, {0x82, 0x8F, &TPt1Decoder::Envelope},
        {0x90, 0x90, &TPt1Decoder::Empty},       {0x91, 0xA0, &TPt1Decoder::Speed},
        {0xA1, 0xB0, &TPt1Decoder::Volume},      {0xB1, 0xFF, &TPt1Decoder::Skip},
    };

    // Not reset between patterns: an envelope code may repeat an ornament set in a pattern decoded
    // earlier.
    std::array<uint8_t, 3> ornament_{};  // each channel's current ornament
};

}  // namespace

// The order matters: decoding the patterns fills in which instruments are used, samples are then
// read by that, and ornaments come last because they copy from the stored samples.
bool ReadProTracker1Module(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    m.Speed = buf.At(DelayAt);
    m.Title = TextField(buf, TitleAt, TitleSize);

    std::vector<uint64_t> keys(buf.At(PositionCountAt));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = buf.At(PositionsAt + i);

    const std::size_t patterns = buf.Word(PatternTableAt);
    TPt1Decoder decoder;
    TInstrumentUse use;
    const bool ok = ReadPositions(m, keys, TPatternNumbering::KeepWhenPossible, "patterns", ctx,
                                  [&](int number, uint64_t key) {
                                      // An entry is three words, the offsets of channels A, B and
                                      // C, so pattern 2 starts 12 bytes into the table.
                                      const std::size_t entry = patterns + 6 * key;
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {buf.Word(entry), buf.Word(entry + 2), buf.Word(entry + 4)},
                                          decoder, &use));
                                      return true;
                                  });
    if (!ok) return false;
    SetLoopPosition(m, buf.At(LoopAt));

    for (int n = 1; n <= SampleCount; ++n) {
        if (!use.SampleUsed(n)) continue;
        const std::size_t at = buf.Word(SampleOffsetsAt + 2 * static_cast<std::size_t>(n - 1));
        const uint8_t length = buf.At(at), loop = buf.At(at + 1);
        // Checked before the slot is filled, so a sample with a bad header stays absent and an
        // ornament looking for it finds nothing.
        if (length == 0 || length > MaxSampleLength || loop > MaxSampleLength - 1) continue;
        TSample& s = m.Samples[n].emplace();
        s.Length = length;
        s.Loop = std::min<uint8_t>(loop, static_cast<uint8_t>(length - 1));  // the module needs it below the end
        for (std::size_t t = 0; t < length; ++t) {
            const std::size_t b = at + 2 + 3 * t;
            s.Items[t] = DecodeProTracker1Tick(buf.At(b), buf.At(b + 1), buf.At(b + 2));
        }
    }
    // Ornaments have no header: they step along with the sample they were
    // first used with and take its length and loop.
    for (int n = 1; n < OrnamentCount; ++n) {
        if (!use.OrnamentUsed(n)) continue;
        const std::size_t at = buf.Word(OrnamentOffsetsAt + 2 * static_cast<std::size_t>(n));
        TOrnament& o = m.Ornaments[n].emplace();
        // These values stand when the ornament's sample was not stored.
        o.Length = 32;
        o.Loop = 0;
        if (const TSample* s = m.Samples.find(use.SampleWithOrnament(n))) {
            o.Length = s->Length;
            o.Loop = s->Loop;
        }
        for (int i = 0; i < o.Length; ++i) o.Items[static_cast<std::size_t>(i)] = SignedByte(buf.At(at + i));
    }
    return true;
}

}  // namespace brisko
