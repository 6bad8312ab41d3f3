// ASC Sound Master (.asc) modules.
#include <algorithm>
#include <cstdlib>

#include "formats/importcommon.h"
#include "formats/importers.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t DelayAt = 0;
constexpr std::size_t LoopAt = 1;
constexpr std::size_t PatternTableAt = 2;
constexpr std::size_t SampleTableAt = 4;
constexpr std::size_t OrnamentTableAt = 6;
constexpr std::size_t PositionCountAt = 8;
constexpr std::size_t PositionsAt = 9;
// A title block of 72 bytes ("ASM COMPILATION OF ", title, " BY ", author)
// stands between the positions and the pattern table.
constexpr int TitleBlockSize = 72;
// Both distances count back from the pattern table: 20 title bytes, 4 for " BY " and 20 author
// bytes make 44, and the author's 20 bytes end right at the table.
constexpr std::size_t TitleBack = 44;
constexpr std::size_t AuthorBack = 20;
constexpr std::size_t NameSize = 20;

constexpr int MaxAscOrnaments = 16;  // before the clean-up makes room for 15
constexpr int OrnamentValueLimit = 85;
constexpr int SoundTrackerTable = 1;

// What a channel carries from line to line. The start of a pattern resets only the slide and the
// written volume; the rest carries over from the pattern decoded before.
struct TAscChannel {
    bool EnvelopeMode = false;
    uint8_t Shape = 8;        // envelope shape for notes in envelope mode
    int Note = -1;            // last note, for portamento distances
    uint8_t Ornament = 0;     // current ornament (module numbering)
    int Volume = 15;
    // -1 equals no real volume, so the first volume due in a pattern is written even if the
    // pattern before ended on the same one.
    int Written = -1;         // last volume written in this pattern
    TVolumeSlide Slide;
    bool WriteVolume = false; // this line's volume is to be written when it changed
};

// Turns the code stream into pattern cells. Handlers fill in what one code settles alone and leave
// flags for what depends on the whole group; EndGroup resolves those, and EndLine writes noise and
// volumes once the line's groups have had their say. One instance serves the whole module, so
// sample and ornament numbers stay the same across patterns.
class TAscDecoder final : public TTableDecoder {
public:
    // The speed is a divisor in SetPortamento, so a header delay of 0 counts as 1. speed_ must
    // stay declared before nextSpeed_, which is initialised from it.
    TAscDecoder(int speed) : speed_(std::max(1, speed)), nextSpeed_(speed_) {}

    TFirstUseNumbers Samples{1, MaxSampleNumber};
    TFirstUseNumbers Ornaments{1, MaxAscOrnaments};

    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    void BeginPattern() override;
    void BeginLine(TPatternLine& row, int line) override;
    // These flags describe a single group; one left over from the group before would write or hold
    // back a volume on the wrong channel.
    void BeginGroup(TGroup&) override {
        noVolume_ = false;
        volumeCode_ = false;
        portamento_ = false;
    }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }
    void EndGroup(TGroup& g, TGroupEnd end) override;
    void EndLine(TPatternLine& row, int line) override;

private:
    TAscChannel& Chan(const TGroup& g) { return chan_[static_cast<std::size_t>(g.Channel)]; }

    // The code is the note number itself. In envelope mode one more byte, the envelope period,
    // follows the note and must be read here, or the next code would be taken from the wrong
    // place.
    TGroupEnd Note(TGroup& g, uint8_t code) {
        TAscChannel& ch = Chan(g);
        g.Cell.Note = static_cast<int8_t>(code);
        if (ch.EnvelopeMode) {
            g.Cell.EnvelopeType = ch.Shape;
            g.Cell.Ornament = ch.Ornament;
            g.Row.Envelope = g.In.Byte();
        }
        return TGroupEnd::Note;
    }
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        g.Skip = code - 0x60;
        return TGroupEnd::None;
    }
    TGroupEnd Sample(TGroup& g, uint8_t code) {
        g.Cell.Sample = static_cast<uint8_t>(Samples.Number(code - 0xA0));
        return TGroupEnd::None;
    }
    // Type 15 accompanies an ornament in a cell that has no envelope shape yet. A note in envelope
    // mode later in the group replaces it with the channel's shape.
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        TAscChannel& ch = Chan(g);
        ch.Ornament = static_cast<uint8_t>(Ornaments.Number(code - 0xC0));
        g.Cell.Ornament = ch.Ornament;
        if (g.Cell.EnvelopeType == 0) g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    // Changes channel state only; the shape and period reach the cell with the next note. Volume
    // returns to full here and is due for writing even without a note.
    TGroupEnd EnvelopeOn(TGroup& g, uint8_t) {
        TAscChannel& ch = Chan(g);
        ch.Volume = 15;
        ch.EnvelopeMode = true;
        volumeCode_ = true;
        return TGroupEnd::None;
    }
    // 0xE1 to 0xEF give volumes 1 to 15. A volume also ends envelope mode, and only then are type
    // 15 and the current ornament restated in the cell.
    TGroupEnd Volume(TGroup& g, uint8_t code) {
        TAscChannel& ch = Chan(g);
        ch.Volume = code - 0xE0;
        volumeCode_ = true;
        if (ch.EnvelopeMode) {
            ch.EnvelopeMode = false;
            g.Cell.EnvelopeType = 15;
            g.Cell.Ornament = ch.Ornament;
        }
        return TGroupEnd::None;
    }
    // The value stays in force for the following lines, as EndLine copies it to each row, until
    // another noise code or the next pattern.
    TGroupEnd Noise(TGroup& g, uint8_t) {
        noise_ = g.In.Byte() & 0x1F;
        return TGroupEnd::None;
    }
    TGroupEnd NoVolume(TGroup&, uint8_t) {
        noVolume_ = true;
        return TGroupEnd::None;
    }
    // The new speed waits in nextSpeed_ until EndLine, so slides and portamento on this line are
    // still worked out with the old one. A parameter of 0 leaves the tracked speed unchanged.
    TGroupEnd Speed(TGroup& g, uint8_t) {
        g.Cell.Command = 11;
        g.Cell.CommandParam = g.In.Byte();
        if (g.Cell.CommandParam != 0) nextSpeed_ = g.Cell.CommandParam;
        return TGroupEnd::None;
    }
    TGroupEnd Glide(TGroup& g, uint8_t code) {
        g.Cell.Command = code == 0xF5 ? 2 : 1;
        g.Cell.CommandDelay = 1;
        g.Cell.CommandParam = g.In.Byte();
        return TGroupEnd::None;
    }
    // Only marks the group, because the step depends on the target note, which EndGroup knows.
    // 0xF7 also holds the volume back; 0xF9 does not.
    TGroupEnd Portamento(TGroup& g, uint8_t code) {
        portamento_ = true;
        portamentoByte_ = g.In.Byte();
        if (code == 0xF7) noVolume_ = true;
        return TGroupEnd::None;
    }
    // The shape is the low digit of the code: 0xF8 gives 8, 0xFE gives 14. It shows up at the
    // channel's next note in envelope mode.
    TGroupEnd Shape(TGroup& g, uint8_t code) {
        Chan(g).Shape = static_cast<uint8_t>(code - 0xF0);
        return TGroupEnd::None;
    }
    TGroupEnd VolumeSlide(TGroup& g, uint8_t) {
        TAscChannel& ch = Chan(g);
        ch.Slide.Start(Signed6(g.In.Byte()));
        slideLine_[static_cast<std::size_t>(g.Channel)] = g.Line;
        return TGroupEnd::None;
    }

    void SetPortamento(TChannelLine& cell, int from) const;

    // Ranges are inclusive and do not overlap. 0xFF is absent because EndsPattern claims it.
    static constexpr TCode<TAscDecoder> Codes[] = {
        {0x00, 0x55, &TAscDecoder::Note},       {0x56, 0x5D, &TAscDecoder::Empty},
        {0x5E, 0x5F, &TAscDecoder::Release},    {0x60, 0x9F, &TAscDecoder::Skip},
        {0xA0, 0xBF, &TAscDecoder::Sample},     {0xC0, 0xDF, &TAscDecoder::Ornament},
        {0xE0, 0xE0, &TAscDecoder::EnvelopeOn}, {0xE1, 0xEF, &TAscDecoder::Volume},
        {0xF0, 0xF0, &TAscDecoder::Noise},      {0xF1, 0xF1, &TAscDecoder::NoVolume},
        {0xF3, 0xF3, &TAscDecoder::NoVolume},   {0xF4, 0xF4, &TAscDecoder::Speed},
        {0xF5, 0xF6, &TAscDecoder::Glide},      {0xF7, 0xF7, &TAscDecoder::Portamento},
        {0xF8, 0xF8, &TAscDecoder::Shape},      {0xF9, 0xF9, &TAscDecoder::Portamento},
        {0xFA, 0xFA, &TAscDecoder::Shape},      {0xFB, 0xFB, &TAscDecoder::VolumeSlide},
        {0xFC, 0xFC, &TAscDecoder::Shape},      {0xFE, 0xFE, &TAscDecoder::Shape},
    };

    std::array<TAscChannel, 3> chan_{};
    std::array<int, 3> slideLine_{};
    int speed_;
    int nextSpeed_;
    uint8_t noise_ = 0;
    bool noVolume_ = false;
    bool volumeCode_ = false;
    bool portamento_ = false;
    uint8_t portamentoByte_ = 0;
};

void TAscDecoder::BeginPattern() {
    noise_ = 0;
    for (TAscChannel& ch : chan_) {
        ch.Slide.Stop();
        ch.Written = -1;
    }
}

// Slides move before the line's own codes are applied, so a volume code on the same line overrides
// the slid value.
void TAscDecoder::BeginLine(TPatternLine&, int line) {
    for (std::size_t c = 0; c < 3; ++c) {
        TAscChannel& ch = chan_[c];
        ch.WriteVolume = false;
        if (!ch.Slide.Active() || line <= slideLine_[c]) continue;
        const int v = ch.Slide.Step(ch.Volume, speed_);
        if (v != ch.Volume) {
            ch.Volume = v;
            ch.WriteVolume = true;
        }
    }
}

// The portamento step from the distance D between the two notes' periods
// (in sixteenths) and the speed. The direction is the interpreter's, so a
// slide downwards takes the same step as one upwards.
void TAscDecoder::SetPortamento(TChannelLine& cell, int from) const {
    const int to = cell.Note;
    if (from < 0) from = to;
    // With speed 6, a period difference of 320 gives D = 20, so delay 1 and step 20 / 6 = 3; a
    // difference of 32 gives D = 2, so delay 6 / 2 = 3 and step 1. D = 0, also the result when
    // there is no earlier note, must be caught first because the last branch divides by it.
    const int d = std::abs((NoteToPeriod(SoundTrackerTable, from) - NoteToPeriod(SoundTrackerTable, to)) / 16);
    cell.Command = 3;
    if (d == 0) {
        cell.CommandDelay = 15;
        cell.CommandParam = 1;
    } else if (d >= speed_) {
        cell.CommandDelay = 1;
        cell.CommandParam = static_cast<uint8_t>(std::min(255, d / speed_));
    } else {
        cell.CommandDelay = static_cast<uint8_t>(std::min(15, speed_ / d));
        cell.CommandParam = 1;
    }
}

void TAscDecoder::EndGroup(TGroup& g, TGroupEnd end) {
    TAscChannel& ch = Chan(g);
    if (end == TGroupEnd::Note) {
        // Must run before the channel's note is updated, as it measures from the previous one.
        if (portamento_) SetPortamento(g.Cell, ch.Note);
        ch.Note = g.Cell.Note;
    }
    if (!noVolume_ && (end == TGroupEnd::Note || volumeCode_)) ch.WriteVolume = true;
}

void TAscDecoder::EndLine(TPatternLine& row, int) {
    row.Noise = noise_;
    for (std::size_t c = 0; c < 3; ++c) {
        TAscChannel& ch = chan_[c];
        if (!ch.WriteVolume || ch.Volume == ch.Written) continue;
        // Volume 0 cannot be written (it means "keep"); 1 is the nearest.
        row.Channel[c].Volume = static_cast<uint8_t>(std::max(1, ch.Volume));
        // Keeps the real volume, not the 1 written for 0, so a channel resting at 0 is not written
        // again on each line.
        ch.Written = ch.Volume;
    }
    speed_ = nextSpeed_;
}

// Sample ticks: 3 bytes each, the end marked in the first byte.
void ReadSample(const TModuleBuffer& buf, std::size_t at, TSample& s) {
    // These values stand when no tick within the maximum length carries an end mark.
    s.Loop = 0;
    s.Length = MaxSampleLength;
    for (int t = 0; t < MaxSampleLength; ++t) {
        const std::size_t b = at + 3 * static_cast<std::size_t>(t);
        const uint8_t b0 = buf.At(b), b1 = buf.At(b + 1), b2 = buf.At(b + 2);
        TSampleTick& k = s.Items[static_cast<std::size_t>(t)];
        k.MixerTone = (b2 & 0x01) == 0;
        k.MixerNoise = (b2 & 0x08) == 0;
        // Bits 1 and 2 form one choice: 0 plain, 2 envelope, 4 amplitude sliding down, 6 sliding
        // up.
        const int mode = b2 & 0x06;
        k.EnvelopeEnabled = mode == 2;
        k.AmplitudeSliding = mode == 4 || mode == 6;
        k.AmplitudeSlideUp = mode == 6;
        k.Amplitude = b2 >> 4;
        k.ToneShift = SignedByte(b1);
        // Relies on the envelope and noise flags set above; a tick using neither leaves the shift
        // at its default.
        if (k.EnvelopeEnabled || k.MixerNoise) k.EnvNoiseShift = Signed5(b0 & 0x1F);
        k.ToneAccumulation = true;
        k.EnvNoiseAccumulation = true;
        // A later loop mark replaces an earlier one, unlike in ornaments, where the first counts.
        if (b0 & 0x80) s.Loop = static_cast<uint8_t>(t);
        const int end = b0 & 0x60;
        if (end == 0) continue;
        s.Length = static_cast<uint8_t>(t + 1);
        // An end of 0x20 at tick 4 gives length 5; the silent tick goes to index 5, the loop
        // points there and the length becomes 6. Other end marks keep the loop found so far.
        if (end == 0x20 && s.Length < MaxSampleLength) {
            // The sample stops: it ends on a silent tick that repeats.
            s.Items[s.Length] = TSampleTick{};
            s.Loop = s.Length;
            ++s.Length;
        }
        break;
    }
}

// Ornament steps: 2 bytes each, increments of the note offset.
TOrnament ReadOrnament(const TModuleBuffer& buf, std::size_t at) {
    std::vector<TOrnamentStep> steps;
    int loop = -1;
    for (int i = 0; i < MaxOrnamentLength; ++i) {
        const std::size_t b = at + 2 * static_cast<std::size_t>(i);
        const uint8_t b0 = buf.At(b);
        steps.push_back({SignedByte(buf.At(b + 1)), true});
        if ((b0 & 0x80) && loop < 0) loop = i;
        if (b0 & 0x40) break;
    }
    // Without a loop mark the ornament repeats from its first step.
    return UnrollOrnament(steps, std::max(loop, 0), OrnamentValueLimit);
}

}  // namespace

bool ReadAscSoundMasterModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    m.Speed = buf.At(DelayAt);
    const std::size_t patterns = buf.Word(PatternTableAt);
    const int count = buf.At(PositionCountAt);
    // The 72 includes the 9 header bytes before the positions, leaving 63 of text. With 20
    // positions the table is at 92, the title at 48 and the author at 72. The signed subtraction
    // keeps a table offset below the count from wrapping.
    if (static_cast<int>(patterns) - count == TitleBlockSize) {
        m.Title = TextField(buf, patterns - TitleBack, NameSize);
        m.Author = TextField(buf, patterns - AuthorBack, NameSize);
    }

    std::vector<uint64_t> keys(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = buf.At(PositionsAt + i);

    TAscDecoder decoder(m.Speed);
    const bool ok = ReadPositions(m, keys, TPatternNumbering::KeepWhenPossible, "patterns", ctx,
                                  [&](int number, uint64_t key) {
                                      // An entry is three words, one per channel, each an offset
                                      // from the start of the table; pattern 3 has its entry 18
                                      // bytes in.
                                      const std::size_t entry = patterns + 6 * key;
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf,
                                          {patterns + buf.Word(entry), patterns + buf.Word(entry + 2),
                                           patterns + buf.Word(entry + 4)},
                                          decoder));
                                      return true;
                                  });
    if (!ok) return false;
    // Can be judged only after the patterns are decoded, since numbers are handed out as samples
    // are met.
    if (decoder.Samples.Overflowed()) {
        ctx.Error = "The module uses more than " + std::to_string(MaxSampleNumber) +
                    " different samples; a module holds at most " + std::to_string(MaxSampleNumber) + ".";
        return false;
    }
    if (decoder.Ornaments.Overflowed()) {
        ctx.Error = "The module uses more than " + std::to_string(MaxAscOrnaments) +
                    " different ornaments; a module holds at most " + std::to_string(MaxOrnamentNumber) + ".";
        return false;
    }
    SetLoopPosition(m, buf.At(LoopAt));

    const std::size_t samples = buf.Word(SampleTableAt);
    const std::vector<int>& sampleSources = decoder.Samples.Sources();
    // Sources are in order of first use and numbering starts at 1, so source i becomes sample i +
    // 1, the number the cells already hold. Unused samples are not read.
    for (std::size_t i = 0; i < sampleSources.size(); ++i) {
        const std::size_t entry = samples + 2 * static_cast<std::size_t>(sampleSources[i]);
        ReadSample(buf, samples + buf.Word(entry), m.Samples[static_cast<int>(i) + 1].emplace());
    }
    const std::size_t ornaments = buf.Word(OrnamentTableAt);
    // Kept in first-use order, because the cells already refer to ornaments by that numbering.
    std::vector<TOrnament> orns;
    for (int source : decoder.Ornaments.Sources()) {
        const std::size_t entry = ornaments + 2 * static_cast<std::size_t>(source);
        orns.push_back(ReadOrnament(buf, ornaments + buf.Word(entry)));
    }
    StoreOrnamentsDroppingSpare(m, std::move(orns));
    return true;
}

}  // namespace brisko
