// Pro Tracker 2 (.pt2) modules.
#include <algorithm>
#include <cstdlib>

#include "formats/importcommon.h"
#include "formats/importers.h"
#include "formats/loader.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t DelayAt = 0;
constexpr std::size_t LoopAt = 2;
// Entry 0 is part of the table but is not read; sample 1 has its offset at 5.
constexpr std::size_t SampleOffsetsAt = 3;     // 32 words, entry n for sample n
constexpr std::size_t OrnamentOffsetsAt = 67;  // 16 words, entry n for ornament n
constexpr std::size_t PatternTableAt = 99;
constexpr std::size_t TitleAt = 101;
constexpr std::size_t TitleSize = 30;
constexpr std::size_t PositionsAt = 131;  // pattern numbers, ended by 0x80 or more

constexpr int SampleCount = 31;
constexpr int OrnamentCount = 15;

// Keeps two kinds of running state: one noise value for all three channels, which starts again
// with each pattern, and an ornament per channel, which carries over from the pattern decoded
// before.
class TPt2Decoder final : public TTableDecoder {
public:
    bool EndsPattern(uint8_t code) const override { return code == 0x00; }
    // Without this a pattern's first lines would take the noise of whichever pattern was decoded
    // before it.
    void BeginPattern() override { noise_ = 0; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }
    // The noise holds from the line that sets it to the end of the pattern.
    void EndLine(TPatternLine& row, int) override { row.Noise = noise_; }

private:
    uint8_t& CurrentOrnament(const TGroup& g) { return ornament_[static_cast<std::size_t>(g.Channel)]; }

    // The code only announces the noise; the value is the low five bits of the next byte, 0..31.
    TGroupEnd Noise(TGroup& g, uint8_t) {
        noise_ = g.In.Byte() & 0x1F;
        return TGroupEnd::None;
    }
    // A glide with no step and no delay, which ends one that is running.
    TGroupEnd GlideStop(TGroup& g, uint8_t) {
        g.Cell.Command = 1;
        g.Cell.CommandDelay = 0;
        g.Cell.CommandParam = 0;
        return TGroupEnd::None;
    }
    // Only the size of the step is kept: 0xF0 is -16 and gives 16. The two bytes after it are not
    // used, but must be passed over so that the next read lands on a code.
    TGroupEnd Portamento(TGroup& g, uint8_t) {
        g.Cell.Command = 3;
        g.Cell.CommandDelay = 1;
        g.Cell.CommandParam = static_cast<uint8_t>(std::abs(SignedByte(g.In.Byte())));
        g.In.Skip(2);
        return TGroupEnd::None;
    }
    // The sign picks the command and the parameter holds the size: 0x04 gives command 1 with 4,
    // 0xFC (-4) gives command 2 with 4.
    TGroupEnd Glide(TGroup& g, uint8_t) {
        const int step = SignedByte(g.In.Byte());
        g.Cell.Command = step < 0 ? 2 : 1;
        g.Cell.CommandDelay = 1;
        g.Cell.CommandParam = static_cast<uint8_t>(std::abs(step));
        return TGroupEnd::None;
    }
    TGroupEnd Speed(TGroup& g, uint8_t) {
        g.Cell.Command = 11;
        g.Cell.CommandParam = g.In.Byte();
        return TGroupEnd::None;
    }
    TGroupEnd Volume(TGroup& g, uint8_t code) {
        g.Cell.Volume = static_cast<uint8_t>(code - 0x10);
        return TGroupEnd::None;
    }
    // 0x20 gives 0, a group on every line; 0x5F gives 63, one group for 64 lines.
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        g.Skip = code - 0x20;
        return TGroupEnd::None;
    }
    // Ornament and envelope codes may come in either order within a group. An envelope set first
    // is kept by the test for 0; one that comes later replaces the 15 and writes the same ornament
    // again.
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        CurrentOrnament(g) = static_cast<uint8_t>(code - 0x60);
        g.Cell.Ornament = CurrentOrnament(g);
        if (g.Cell.EnvelopeType == 0) g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    // 0x70 is an empty line: the group ends there like a note would, or the
    // channel streams fall out of step.
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        // 0x71..0x7E give types 1..14; 15 is left to mean envelope off.
        g.Cell.EnvelopeType = static_cast<uint8_t>(code - 0x70);
        g.Cell.Ornament = CurrentOrnament(g);
        g.Row.Envelope = g.In.Word();
        return TGroupEnd::None;
    }
    TGroupEnd EnvelopeOff(TGroup& g, uint8_t) {
        g.Cell.EnvelopeType = 15;
        g.Cell.Ornament = CurrentOrnament(g);
        return TGroupEnd::None;
    }
    // 0x80..0xDF give notes 0..95. The note ends the group, so the sample, volume and ornament
    // meant for it have to come before it in the stream.
    TGroupEnd Note(TGroup& g, uint8_t code) {
        g.Cell.Note = static_cast<int8_t>(code - 0x80);
        return TGroupEnd::Note;
    }
    TGroupEnd Sample(TGroup& g, uint8_t code) {
        g.Cell.Sample = static_cast<uint8_t>(code - 0xE0);
        return TGroupEnd::None;
    }

    // Every byte has a handler. The single codes 0x70, 0x7F and 0xE0 sit at the edges of wider
    // ranges, so moving a bound by one would turn an empty line into an envelope or a release into
    // a sample.
    static constexpr TCode<TPt2Decoder> Codes[] = {
        {0x00, 0x0B, &TPt2Decoder::Noise},      {0x0C, 0x0C, &TPt2Decoder::GlideStop},
        {0x0D, 0x0D, &TPt2Decoder::Portamento}, {0x0E, 0x0E, &TPt2Decoder::Glide},
        {0x0F, 0x0F, &TPt2Decoder::Speed},      {0x10, 0x1F, &TPt2Decoder::Volume},
        {0x20, 0x5F, &TPt2Decoder::Skip},       {0x60, 0x6F, &TPt2Decoder::Ornament},
        {0x70, 0x70, &TPt2Decoder::Empty},      {0x71, 0x7E, &TPt2Decoder::Envelope},
        {0x7F, 0x7F, &TPt2Decoder::EnvelopeOff}, {0x80, 0xDF, &TPt2Decoder::Note},
        {0xE0, 0xE0, &TPt2Decoder::Release},    {0xE1, 0xFF, &TPt2Decoder::Sample},
    };

    uint8_t noise_ = 0;
    std::array<uint8_t, 3> ornament_{};  // each channel's current ornament
};

// A sample: length (0 means 64), loop, then 3 bytes per tick. Samples
// outside the module's limits are left out.
void ReadSample(const TModuleBuffer& buf, std::size_t at, Slot<TSample>& slot) {
    int length = buf.At(at);
    int loop = buf.At(at + 1);
    // Tested before the slot is filled, so a rejected sample leaves it empty. Length 0 passes here
    // and becomes the full length on the next line.
    if (loop > MaxSampleLength - 1 || length > MaxSampleLength) return;
    if (length == 0) length = MaxSampleLength;
    TSample& s = slot.emplace();
    s.Length = static_cast<uint8_t>(length);
    // The loop must lie inside the sample: with length 10, a loop of 12 becomes 9.
    s.Loop = static_cast<uint8_t>(std::min(loop, length - 1));
    for (std::size_t t = 0; t < static_cast<std::size_t>(length); ++t) {
        const std::size_t b = at + 2 + 3 * t;
        const uint8_t b0 = buf.At(b), b1 = buf.At(b + 1), b2 = buf.At(b + 2);
        TSampleTick& k = s.Items[t];
        k.MixerNoise = (b0 & 0x01) == 0;
        k.MixerTone = (b0 & 0x02) == 0;
        // The shift is a 12-bit size with its sign apart, in bit 2 of byte 0, where a set bit
        // means positive. Bytes 0xF1 and 0x20 give amplitude 15 and a size of 288, or -288 with
        // that bit clear.
        const int shift = ((b1 & 0x0F) << 8) | b2;
        k.ToneShift = static_cast<int16_t>((b0 & 0x04) ? shift : -shift);
        if (k.MixerNoise) k.EnvNoiseShift = Signed5(b0 >> 3);
        k.Amplitude = b1 >> 4;
        // No bit of the tick is read for the envelope, so each tick lets it through and the cells'
        // envelope type decides whether it sounds.
        k.EnvelopeEnabled = true;
    }
}

void ReadOrnament(const TModuleBuffer& buf, std::size_t at, Slot<TOrnament>& slot) {
    TOrnament& o = slot.emplace();
    const int length = buf.At(at);
    o.Length = length == 0 ? MaxOrnamentLength : length;
    // Uses the length after 0 has been replaced; with the raw byte, a length of 0 would make the
    // loop -1.
    o.Loop = std::min<int>(buf.At(at + 1), o.Length - 1);
    for (int i = 0; i < o.Length; ++i) o.Items[static_cast<std::size_t>(i)] = SignedByte(buf.At(at + 2 + i));
}

}  // namespace

bool ReadProTracker2Module(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    // The options may be absent; default settings then decide. The two fields below are set after
    // the import defaults so that those cannot overwrite them.
    const TCoreSettings settings = ctx.Options ? ctx.Options->Settings : TCoreSettings{};
    if (settings.DetectFeaturesLevel) m.FeaturesLevel = 0;
    if (settings.DetectModuleHeader) m.NativeHeader = false;
    m.Speed = buf.At(DelayAt);
    m.Title = TextField(buf, TitleAt, TitleSize);

    std::vector<uint64_t> keys;
    // The list has no count. If no end byte turns up, reading stops with one entry more than
    // MaxPositions.
    for (std::size_t at = PositionsAt; buf.At(at) < 0x80 && keys.size() <= MaxPositions; ++at)
        keys.push_back(buf.At(at));

    const std::size_t patterns = buf.Word(PatternTableAt);
    TPt2Decoder decoder;
    // The one decoder serves all patterns, which is what lets the channels' ornaments carry over
    // between them.
    const bool ok = ReadPositions(m, keys, TPatternNumbering::KeepWhenPossible, "patterns", ctx,
                                  [&](int number, uint64_t key) {
                                      const std::size_t entry = patterns + 6 * key;
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {buf.Word(entry), buf.Word(entry + 2), buf.Word(entry + 4)},
                                          decoder));
                                      return true;
                                  });
    if (!ok) return false;
    SetLoopPosition(m, buf.At(LoopAt));

    // Every instrument of the tables is taken; an offset of 0 would point
    // into the header and marks an entry the module does not have.
    for (int n = 1; n <= SampleCount; ++n)
        if (const std::size_t at = buf.Word(SampleOffsetsAt + 2 * static_cast<std::size_t>(n)))
            ReadSample(buf, at, m.Samples[n]);
    // Starts at 1 like the samples, so the table's entry 0 is not read and ornament n of a cell
    // finds its data under the same number.
    for (int n = 1; n <= OrnamentCount; ++n)
        if (const std::size_t at = buf.Word(OrnamentOffsetsAt + 2 * static_cast<std::size_t>(n)))
            ReadOrnament(buf, at, m.Ornaments[n]);
    return true;
}

}  // namespace brisko
