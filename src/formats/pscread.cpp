// Pro Sound Creator (.psc) modules.
#include <algorithm>

#include "formats/import2common.h"
#include "formats/importcommon.h"
#include "formats/importers2.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t VersionAt = 8;
constexpr std::size_t TitleAt = 25;
constexpr std::size_t AuthorAt = 49;
constexpr std::size_t NameSize = 20;
constexpr std::size_t RecordsBeforeAt = 71;  // W: the position records start at W + 1
constexpr std::size_t DelayAt = 73;
constexpr std::size_t OrnamentTableAt = 74;
constexpr std::size_t SampleTableAt = 76;    // 32 words

constexpr std::size_t SampleSources = 32;
constexpr std::size_t OrnamentSources = 32;
constexpr std::size_t RecordSize = 8;  // line count, three channel offsets, one more byte
// Stands where a record has its line count, so no record can have 255 lines.
constexpr uint8_t RecordsEnd = 255;
constexpr int MaxPscOrnaments = 16;  // before the clean-up makes room for 15
constexpr int OrnamentValueLimit = 85;
constexpr std::size_t TickSize = 6;

// Differs from each real ornament value, which run from 0 to 32, so the first note of a pattern
// writes its ornament.
constexpr uint8_t Unknown = 0xFF;

// Volume, envelope mode and the channel's ornament carry over from pattern to pattern. The slide,
// Written and Playing are reset for each pattern, OrnamentCode and LineOrnament for each line.
struct TPscChannel {
    bool EnvelopeMode = false;
    uint8_t Ornament = 0;  // current ornament, the format's number + 1
    int Volume = 15;
    // -1 equals no real volume, so the first volume change in a pattern is written.
    int Written = -1;      // last volume written in this pattern
    TVolumeSlide Slide;
    int SlideLine = 0;
    bool OrnamentCode = false;  // this line chose the channel's ornament
    uint8_t LineOrnament = 0;   // this line's own ornament (0: none)
    uint8_t Playing = 0;        // the ornament the channel plays with
};

// Apply fills the cell with what a code settles alone and keeps the rest as channel state; EndLine
// then decides on ornament, envelope and volume, which depend on all codes of the line. One
// decoder serves the whole module, so the state left by one pattern enters the next one decoded.
class TPscDecoder final : public TChannelDecoder {
public:
    // A delay of 0 becomes 1 here for the slides; m.Speed itself keeps the 0.
    explicit TPscDecoder(int speed) : speed_(std::max(1, speed)), nextSpeed_(speed_) {}

    TMergedNumbers Samples{1, MaxSampleNumber};

    // No code ends a pattern; its line count comes from the position record.
    bool EndsPattern(uint8_t) const override { return false; }
    void BeginPattern() override {
        for (TPscChannel& ch : chan_) {
            ch.Slide.Stop();
            ch.Written = -1;
            ch.Playing = Unknown;  // a pattern may follow any other
        }
    }
    void BeginLine(TPatternLine& row, int line) override;
    TGroupEnd Apply(TGroup& g, uint8_t code) override;
    void EndLine(TPatternLine& row, int line) override;

private:
    TPscChannel& Of(const TGroup& g) { return chan_[static_cast<std::size_t>(g.Channel)]; }

    std::array<TPscChannel, 3> chan_{};
    std::array<bool, 3> volumeChanged_{};
    int speed_;
    // A speed change takes effect from the next line on, when EndLine copies it to speed_.
    int nextSpeed_;
    uint8_t noise_ = 0;
    // Serves envelope notes that come before any 0x7A code.
    uint8_t shape_ = 9;
    uint16_t period_ = 0;
    bool envelopeSet_ = false;  // this line set the envelope
};

void TPscDecoder::BeginLine(TPatternLine&, int line) {
    envelopeSet_ = false;
    for (std::size_t c = 0; c < 3; ++c) {
        TPscChannel& ch = chan_[c];
        volumeChanged_[c] = false;
        ch.OrnamentCode = false;
        ch.LineOrnament = 0;
        if (!ch.Slide.Active() || line <= ch.SlideLine) continue;
        // speed_ already holds a change made on the line before.
        const int v = ch.Slide.Step(ch.Volume, speed_);
        if (v != ch.Volume) {
            ch.Volume = v;
            volumeChanged_[c] = true;
        }
    }
}

// The tests run upwards through the code ranges, and several rely on the ones before: "<= 0x66"
// means 0x58 to 0x66. Parameter bytes must be taken from g.In here, or they would be read as
// codes.
TGroupEnd TPscDecoder::Apply(TGroup& g, uint8_t code) {
    TPscChannel& ch = Of(g);
    const bool channelB = g.Channel == 1;
    if (code <= 0x56) {
        g.Cell.Note = static_cast<int8_t>(code);
        // A note asks for the volume again, but EndLine drops it if it was already written in this
        // pattern.
        volumeChanged_[static_cast<std::size_t>(g.Channel)] = true;
    } else if (code == 0x57) {
        ch.Volume = 15;
        ch.EnvelopeMode = true;
        ch.Slide.Stop();
        volumeChanged_[static_cast<std::size_t>(g.Channel)] = true;
    } else if (code <= 0x66) {
        // 0x58 to 0x66 give volumes 1 to 15; 0x60 gives 9.
        ch.Volume = code - 0x57;
        ch.Slide.Stop();
        volumeChanged_[static_cast<std::size_t>(g.Channel)] = true;
        if (ch.EnvelopeMode) {
            ch.EnvelopeMode = false;
            // Type 15 goes with a cell that has no envelope. Being non-zero, it also makes EndLine
            // write the ornament beside it.
            g.Cell.EnvelopeType = 15;
        }
    } else if (code >= 0x6B && code <= 0x6D) {
        // 0x6B, 0x6C and 0x6D become commands 1, 2 and 3.
        g.Cell.Command = static_cast<uint8_t>(code - 0x6A);
        g.Cell.CommandDelay = 1;
        g.Cell.CommandParam = g.In.Byte();
    } else if (code == 0x6E) {
        g.Cell.Command = 11;
        g.Cell.CommandParam = g.In.Byte();
        // A parameter of 0 goes into the cell but leaves the speed alone, so a slide isn't stepped
        // with speed 0.
        if (g.Cell.CommandParam != 0) nextSpeed_ = g.Cell.CommandParam;
    } else if (code == 0x6F) {
        // The ornament of this line only; later notes go back to the
        // channel's own.
        ch.LineOrnament = static_cast<uint8_t>((g.In.Byte() & 0x1F) + 1);
    } else if (code == 0x70) {
        const uint8_t v = g.In.Byte();
        // The low seven bits are a signed number with bit 6 as its sign: 0x05 is 5, 0x7F is -1,
        // 0x40 is -64.
        ch.Slide.Start((v & 0x40) ? (v & 0x7F) - 128 : (v & 0x7F));
        ch.SlideLine = g.Line;
    } else if (code == 0x7A && channelB) {
        const int shape = g.In.Byte() & 0x0F;
        // In a cell 0 means no envelope entry and 15 goes with no envelope, so these shapes need
        // other numbers. The AY chip plays 0 like 9 and 15 like 7.
        shape_ = static_cast<uint8_t>(shape == 0 ? 9 : shape == 15 ? 7 : shape);
        period_ = g.In.Word();
        envelopeSet_ = true;
    } else if (code == 0x7B && channelB) {
        // Stays in force, and EndLine writes it into each row until another code changes it.
        noise_ = g.In.Byte() & 0x1F;
    } else if (code == 0x7C || code == 0x7D) {
        g.Cell.Note = NoteRelease;
    } else if (code >= 0x80 && code <= 0x9F) {
        // Too many distinct samples don't stop decoding; the module reader asks for the overflow
        // afterwards.
        g.Cell.Sample = static_cast<uint8_t>(Samples.Number(code - 0x80));
    } else if (code >= 0xA0 && code <= 0xBF) {
        // Ornaments are numbered once the patterns show which are heard:
        // until then a cell holds the format's ornament number + 1.
        ch.Ornament = static_cast<uint8_t>(code - 0xA0 + 1);
        // Set even if the number is the same as before, so EndLine writes the ornament again.
        ch.OrnamentCode = true;
    } else if (code >= 0xC0) {
        // 0xC0 gives 0 and 0xC5 gives 5.
        g.Skip = code - 0xC0;
        return TGroupEnd::Empty;
    } else {
        // The remaining codes, such as 0x67 to 0x6A, carry one byte, which is read to stay in step
        // with the stream.
        g.In.Byte();
    }
    return TGroupEnd::None;
}

// Settles what depends on the whole line. Playing and Written follow what the cells say, so that
// later lines write just the differences.
void TPscDecoder::EndLine(TPatternLine& row, int) {
    row.Noise = noise_;
    bool envelopeWritten = false;
    for (std::size_t c = 0; c < 3; ++c) {
        TPscChannel& ch = chan_[c];
        TChannelLine& cell = row.Channel[c];
        const uint8_t ornament = ch.LineOrnament ? ch.LineOrnament : ch.Ornament;
        // With own ornament 3 and a line ornament 6, a note writes 6; the next plain note finds 3
        // unlike Playing and writes 3. A line ornament without a note doesn't count as new.
        const bool newOrnament = ch.OrnamentCode || (cell.Note >= 0 && ornament != ch.Playing);
        // In envelope mode a note, or a new ornament, starts the envelope.
        if (ch.EnvelopeMode && (cell.Note >= 0 || newOrnament)) {
            cell.EnvelopeType = shape_;
            cell.Ornament = ornament;
            ch.Playing = ornament;
            envelopeWritten = true;
        } else if (newOrnament || cell.EnvelopeType != 0) {
            // The ornament is written together with a non-zero envelope type.
            if (cell.EnvelopeType == 0) cell.EnvelopeType = 15;
            cell.Ornament = ornament;
            ch.Playing = ornament;
        }
        if (volumeChanged_[c] && ch.Volume != ch.Written) {
            // Volume 0 cannot be written (it means "keep"); 1 is the nearest.
            cell.Volume = static_cast<uint8_t>(std::max(1, ch.Volume));
            // Keeps the true volume, 0 included, and not the 1 put in the cell.
            ch.Written = ch.Volume;
        }
    }
    // A new envelope without a note restarts it on the first channel that
    // follows it.
    if (envelopeSet_ && !envelopeWritten)
        for (std::size_t c = 0; c < 3; ++c)
            if (chan_[c].EnvelopeMode) {
                TPscChannel& ch = chan_[c];
                // The Unknown mark must not get into a cell as an ornament number.
                if (ch.Playing == Unknown) ch.Playing = ch.Ornament;
                row.Channel[c].EnvelopeType = shape_;
                row.Channel[c].Ornament = ch.Playing;
                envelopeWritten = true;
                // The AY chip has a single envelope generator, so one restart is enough.
                break;
            }
    // The period is written just where a cell starts the envelope. If no channel does, shape_ and
    // period_ wait for a later note.
    if (envelopeWritten) row.Envelope = period_;
    speed_ = nextSpeed_;
}

// 6 bytes per tick; the flags of byte 4 mark the loop tick and the end.
TSample ReadSample(const TModuleBuffer& buf, std::size_t at) {
    TSample s;
    s.Loop = 0;
    // Holds if no tick within the limit carries an end mark.
    s.Length = MaxSampleLength;
    for (int t = 0; t < MaxSampleLength; ++t) {
        const std::size_t b = at + TickSize * static_cast<std::size_t>(t);
        const uint8_t flags = buf.At(b + 4);
        TSampleTick& k = s.Items[static_cast<std::size_t>(t)];
        // Read as signed: 0xFFFF is -1.
        k.ToneShift = static_cast<int16_t>(buf.Word(b));
        k.Amplitude = buf.At(b + 3) & 0x0F;
        // The tone, noise and envelope bits work the other way round: a clear bit switches the
        // part on.
        k.MixerTone = (flags & 0x01) == 0;
        k.MixerNoise = (flags & 0x08) == 0;
        k.EnvelopeEnabled = (flags & 0x10) == 0;
        // Of bits 1 and 2, the value 2 slides up and 4 slides down; 0 and 6 don't slide.
        k.AmplitudeSliding = (flags & 0x06) == 2 || (flags & 0x06) == 4;
        k.AmplitudeSlideUp = (flags & 0x06) == 2;
        // A noise shift counts modulo 32 (the noise period's range).
        if (k.MixerNoise)
            k.EnvNoiseShift = Signed5(buf.At(b + 2));
        else if (k.EnvelopeEnabled)
            k.EnvNoiseShift = SignedByte(buf.At(b + 2));
        k.ToneAccumulation = true;
        k.EnvNoiseAccumulation = true;
        // Each tick with bit 7 clear moves the loop start, so the last one up to the end counts.
        if ((flags & 0x80) == 0) s.Loop = static_cast<uint8_t>(t);
        // 0x60 goes on to the next tick, 0x40 stops the sample, and 0 or 0x20 ends it with a jump
        // to the loop tick.
        const int end = flags & 0x60;
        if (end == 0x60) continue;
        s.Length = static_cast<uint8_t>(t + 1);
        // At full length there is no room for the silent tick, and the loop stays as found. A
        // sample stopping at tick 4 has length 5; the silent tick becomes number 5, the loop 5 and
        // the length 6.
        if (end == 0x40 && s.Length < MaxSampleLength) {
            // The sample stops: it ends on a silent tick that repeats.
            s.Items[s.Length] = TSampleTick{};
            s.Loop = s.Length;
            ++s.Length;
        }
        break;
    }
    return s;
}

// 2 bytes per step: flags, then a signed increment of the note offset.
TOrnament ReadOrnament(const TModuleBuffer& buf, std::size_t at) {
    // Increments can't be looped as they stand: a loop whose steps don't add up to zero drifts on
    // each pass, a single +1 giving 1, 2, 3. So the steps and the loop start go to UnrollOrnament
    // together with the value limit.
    std::vector<TOrnamentStep> steps;
    int loop = 0;
    for (int i = 0; i < MaxOrnamentLength; ++i) {
        const std::size_t b = at + 2 * static_cast<std::size_t>(i);
        const uint8_t flags = buf.At(b);
        steps.push_back({SignedByte(buf.At(b + 1)), true});
        if ((flags & 0x80) == 0) loop = i;
        if ((flags & 0x60) != 0x60) break;
    }
    return UnrollOrnament(steps, loop, OrnamentValueLimit);
}

}  // namespace

// Works in a fixed order: instruments are read first, so that equal samples can share numbers
// while the patterns are decoded; ornaments are numbered after the patterns, and the instruments
// in use are stored last.
bool ReadProSoundCreatorModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    m.Title = TextField(buf, TitleAt, NameSize);
    m.Author = TextField(buf, AuthorAt, NameSize);
    m.Speed = buf.At(DelayAt);

    // Old files hold absolute offsets; newer ones offsets from their table.
    const uint8_t version = buf.At(VersionAt);
    // A newer file's sample word of 0x0100 means 0x0100 + 76 = 0x014C, while an old file's is the
    // offset itself. The casts below keep the sums within 16 bits.
    const bool old = version >= '0' && version <= '3';
    const std::size_t ornamentTable = buf.Word(OrnamentTableAt);
    const std::size_t sampleBase = old ? 0 : SampleTableAt;
    const std::size_t ornamentBase = old ? 0 : ornamentTable;
    std::vector<TSample> samples;
    for (std::size_t n = 0; n < SampleSources; ++n)
        samples.push_back(ReadSample(buf, static_cast<uint16_t>(buf.Word(SampleTableAt + 2 * n) + sampleBase)));
    std::vector<TOrnament> ornaments;
    for (std::size_t n = 0; n < OrnamentSources; ++n)
        ornaments.push_back(ReadOrnament(buf, static_cast<uint16_t>(buf.Word(ornamentTable + 2 * n) + ornamentBase)));

    const std::size_t before = buf.Word(RecordsBeforeAt);
    std::vector<uint64_t> keys;
    std::vector<int> lengths;
    std::size_t at = before + 1;
    // Lets in one record more than MaxPositions, so that an overlong list can be told from a full
    // one.
    for (; buf.At(at) != RecordsEnd && keys.size() <= MaxPositions && at < ModuleBufferSize; at += RecordSize) {
        // Packs the three channel offsets into 48 bits; records with the same three offsets share
        // a pattern.
        keys.push_back(buf.Word(at + 1) | (static_cast<uint64_t>(buf.Word(at + 3)) << 16) |
                       (static_cast<uint64_t>(buf.Word(at + 5)) << 32));
        lengths.push_back(buf.At(at));
    }

    TPscDecoder decoder(m.Speed);
    // Must come before the first pattern is decoded, as sample numbers are given out during
    // decoding.
    decoder.Samples.SetCanonical(CanonicalSources(samples));
    // Moves forward only, which works because patterns are numbered by first use and new keys
    // therefore come in record order. It stops at the first record with the key, whose line count
    // gives the pattern length.
    std::size_t position = 0;
    const bool ok = ReadPositions(m, keys, TPatternNumbering::ByFirstUse, "position records", ctx,
                                  [&](int number, uint64_t key) {
                                      while (keys[position] != key) ++position;
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {key & 0xFFFF, (key >> 16) & 0xFFFF, (key >> 32) & 0xFFFF},
                                          decoder, nullptr, lengths[position]));
                                      return true;
                                  });
    if (!ok) return false;
    if (decoder.Samples.Overflowed()) {
        ctx.Error = TooManyInstruments(decoder.Samples.Distinct(), "samples", MaxSampleNumber);
        return false;
    }
    // The loop over the records may also have ended at a limit, and then there is no loop word to
    // read. The word counts from the same base as `before`: with 0x0200 there and 0x0218 in the
    // word, 0x18 / 8 gives position 3.
    if (buf.At(at) == RecordsEnd)
        SetLoopPosition(m, static_cast<int>((buf.Word(at + 1) - before) / RecordSize));

    // Only ornaments that are heard count; identical ones share a number.
    TMergedNumbers orn(1, MaxPscOrnaments, CanonicalSources(ornaments));
    // Needs all patterns decoded, since the cells hold the format's ornament numbers + 1 until
    // now.
    if (!NumberHeardOrnaments(m, orn, static_cast<int>(OrnamentSources), ctx.Error)) return false;

    StoreUsedInstruments(m, samples, decoder.Samples.Sources(), ornaments, orn.Sources());
    return true;
}

}  // namespace brisko
