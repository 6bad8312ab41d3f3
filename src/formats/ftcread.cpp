// Fast Tracker (.ftc) modules.
#include <algorithm>
#include <span>
#include <string>

#include "formats/import2common.h"
#include "formats/importcommon.h"
#include "formats/importers2.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t NameAt = 8;
constexpr std::size_t NameSize = 42;
constexpr std::size_t TitleSize = 32;  // the name's first 32 characters; the author follows
constexpr std::size_t NoteTableAt = 50;
constexpr std::size_t DelayAt = 69;
constexpr std::size_t LoopAt = 70;
constexpr std::size_t PatternTableAt = 75;      // 6 bytes per pattern
constexpr std::size_t SampleOffsetsAt = 82;     // 32 words, samples 0..31
constexpr std::size_t OrnamentOffsetsAt = 146;  // 33 words, ornaments 0..32
constexpr std::size_t PositionsAt = 212;        // pattern and transposition, ended by 255

constexpr std::size_t SampleCount = 32;
constexpr std::size_t OrnamentCount = 33;
constexpr int MaxFtcOrnaments = 16;  // before the clean-up makes room for 15
constexpr int OrnamentValueLimit = 95;
constexpr uint8_t PositionsEnd = 255;

class TFtcDecoder final : public TChannelDecoder {
public:
    int Transposition = 0;
    TMergedNumbers Samples{1, MaxSampleNumber};

    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    void BeginPattern() override { noise_ = 0; }
    void BeginGroup(TGroup&) override { portamento_.reset(); }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }
    void EndLine(TPatternLine& row, int) override { row.Noise = noise_; }

private:
    uint8_t& CurrentOrnament(const TGroup& g) { return ornament_[static_cast<std::size_t>(g.Channel)]; }

    TGroupEnd Sample(TGroup& g, uint8_t code) {
        g.Cell.Sample = static_cast<uint8_t>(Samples.Number(code));
        return TGroupEnd::None;
    }
    TGroupEnd Volume(TGroup& g, uint8_t code) {
        g.Cell.Volume = static_cast<uint8_t>(std::max(1, code - 0x20));
        return TGroupEnd::None;
    }
    // Every line byte sets the skip: a note and a release leave none.
    TGroupEnd Release(TGroup& g, uint8_t) {
        g.Cell.Note = NoteRelease;
        g.Skip = 0;
        return TGroupEnd::Release;
    }
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        g.Cell.EnvelopeType = static_cast<uint8_t>(code - 0x30);
        g.Cell.Ornament = CurrentOrnament(g);
        g.Row.Envelope = g.In.Word();
        return TGroupEnd::None;
    }
    TGroupEnd EnvelopeOff(TGroup& g, uint8_t) {
        g.Cell.EnvelopeType = 15;
        g.Cell.Ornament = CurrentOrnament(g);
        return TGroupEnd::None;
    }
    TGroupEnd Empty(TGroup& g, uint8_t code) {
        g.Skip = code - 0x40;
        return TGroupEnd::Empty;
    }
    TGroupEnd Note(TGroup& g, uint8_t code) {
        g.Cell.Note = static_cast<int8_t>(TransposedNote(code - 0x60, Transposition));
        g.Skip = 0;
        if (portamento_) {
            g.Cell.Command = 3;
            g.Cell.CommandDelay = 1;
            g.Cell.CommandParam = *portamento_;
        }
        return TGroupEnd::Note;
    }
    // Ornaments are numbered once the patterns show which are heard: until
    // then a cell holds the format's ornament number + 1.
    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        CurrentOrnament(g) = static_cast<uint8_t>(code - 0xCC + 1);
        g.Cell.Ornament = CurrentOrnament(g);
        if (g.Cell.EnvelopeType == 0) g.Cell.EnvelopeType = 15;
        return TGroupEnd::None;
    }
    TGroupEnd Glide(TGroup& g, uint8_t) {
        const auto step = static_cast<int16_t>(g.In.Word());
        g.Cell.Command = step < 0 ? 2 : 1;
        g.Cell.CommandDelay = 1;
        g.Cell.CommandParam = static_cast<uint8_t>(step < 0 ? -step : step);
        return TGroupEnd::None;
    }
    TGroupEnd Portamento(TGroup& g, uint8_t) {
        portamento_ = g.In.Byte();
        return TGroupEnd::None;
    }
    TGroupEnd Noise(TGroup& g, uint8_t) {
        noise_ = g.In.Byte() & 0x1F;
        return TGroupEnd::None;
    }
    TGroupEnd Speed(TGroup& g, uint8_t) {
        g.Cell.Command = 11;
        g.Cell.CommandParam = g.In.Byte();
        return TGroupEnd::None;
    }

    static constexpr TCode<TFtcDecoder> Codes[] = {
        {0x00, 0x1F, &TFtcDecoder::Sample},      {0x20, 0x2F, &TFtcDecoder::Volume},
        {0x30, 0x30, &TFtcDecoder::Release},     {0x31, 0x3E, &TFtcDecoder::Envelope},
        {0x3F, 0x3F, &TFtcDecoder::EnvelopeOff}, {0x40, 0x5F, &TFtcDecoder::Empty},
        {0x60, 0xCB, &TFtcDecoder::Note},        {0xCC, 0xEC, &TFtcDecoder::Ornament},
        {0xED, 0xED, &TFtcDecoder::Glide},       {0xEE, 0xEE, &TFtcDecoder::Portamento},
        {0xEF, 0xEF, &TFtcDecoder::Noise},       {0xF0, 0xFF, &TFtcDecoder::Speed},
    };

    std::array<uint8_t, 3> ornament_{};  // each channel's current ornament
    std::optional<uint8_t> portamento_;  // the parameter of this group's portamento
    uint8_t noise_ = 0;
};

// Header: byte 1 the loop, byte 2 the length - 1; then 5 bytes per tick.
TSample ReadSample(const TModuleBuffer& buf, std::size_t at) {
    TSample s;
    s.Length = static_cast<uint8_t>(std::min<int>(buf.At(at + 2), MaxSampleLength - 1) + 1);
    s.Loop = static_cast<uint8_t>(std::min<int>(buf.At(at + 1), s.Length - 1));
    for (std::size_t t = 0; t < s.Length; ++t) {
        const std::size_t b = at + 3 + 5 * t;
        const uint8_t b0 = buf.At(b), b2 = buf.At(b + 2), b3 = buf.At(b + 3), b4 = buf.At(b + 4);
        TSampleTick& k = s.Items[t];
        k.MixerNoise = (b0 & 0x40) == 0;
        k.MixerTone = (b2 & 0x40) == 0;
        const int shift = buf.Word(b + 1) & 0x0FFF;
        k.ToneShift = static_cast<int16_t>((shift & 0x0800) ? shift - 0x1000 : shift);
        k.ToneAccumulation = (b2 & 0x80) != 0;
        k.Amplitude = b3 & 0x0F;
        k.AmplitudeSliding = (b3 & 0x20) != 0;
        k.AmplitudeSlideUp = k.AmplitudeSliding && (b3 & 0x10) == 0;
        k.EnvelopeEnabled = (b3 & 0x40) != 0;
        if (k.MixerNoise) {
            k.EnvNoiseShift = Signed5(b0 & 0x1F);
            k.EnvNoiseAccumulation = (b0 & 0x80) != 0;
        } else if (k.EnvelopeEnabled) {
            k.EnvNoiseShift = static_cast<int8_t>(-b4);
            k.EnvNoiseAccumulation = (b3 & 0x80) != 0;
        }
    }
    return s;
}

// The same header as a sample's, then 2 bytes per step: a step whose first
// byte has bit 6 set adds its signed second byte to the running value,
// otherwise the second byte is the value.
TOrnament ReadOrnament(const TModuleBuffer& buf, std::size_t at) {
    const int length = buf.At(at + 2) + 1;
    std::vector<TOrnamentStep> steps;
    for (int i = 0; i < length; ++i) {
        const std::size_t b = at + 3 + 2 * static_cast<std::size_t>(i);
        steps.push_back({SignedByte(buf.At(b + 1)), (buf.At(b) & 0x40) != 0});
    }
    return UnrollOrnament(steps, std::min<int>(buf.At(at + 1), length - 1), OrnamentValueLimit);
}

// Where the module stood in memory when it was saved from there after its
// player had turned the pointers of the pattern, sample and ornament tables
// into addresses (0 for a module file). The first pattern's channel A
// follows the pattern table and its end mark; in an image every pattern's
// pointers lie past the end of the file.
uint16_t ImageBase(const TModuleBuffer& buf, std::size_t patterns, std::span<const uint64_t> keys) {
    std::size_t lowest = ModuleBufferSize;
    for (uint64_t key : keys)
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t p = buf.Word(patterns + 6 * (key & 0xFF) + 2 * c);
            if (p < buf.Length) return 0;
            lowest = std::min(lowest, p);
        }
    std::size_t end = patterns;
    while (end < ModuleBufferSize && buf.Word(end) != 0xFFFF) end += 6;
    const std::size_t data = end + 2;
    return lowest < ModuleBufferSize && lowest >= data ? static_cast<uint16_t>(lowest - data) : 0;
}

}  // namespace

bool ReadFastTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    const std::string name = Trim(TextField(buf, NameAt, NameSize));
    m.Title = Trim(name.substr(0, TitleSize));
    m.Author = name.size() > TitleSize ? Trim(name.substr(TitleSize)) : std::string();
    const uint8_t table = buf.At(NoteTableAt);
    m.NoteTable = table > 3 ? 1 : table;
    m.Speed = buf.At(DelayAt);

    std::vector<uint64_t> keys;
    for (std::size_t at = PositionsAt; buf.At(at) != PositionsEnd && keys.size() <= MaxPositions; at += 2)
        keys.push_back(buf.At(at) | (buf.At(at + 1) << 8));

    const std::size_t patterns = buf.Word(PatternTableAt);
    const uint16_t base = ImageBase(buf, patterns, keys);
    const auto pointer = [&](std::size_t at) -> std::size_t { return static_cast<uint16_t>(buf.Word(at) - base); };
    std::vector<TSample> samples;
    for (std::size_t n = 0; n < SampleCount; ++n) samples.push_back(ReadSample(buf, pointer(SampleOffsetsAt + 2 * n)));
    std::vector<TOrnament> ornaments;
    for (std::size_t n = 0; n < OrnamentCount; ++n)
        ornaments.push_back(ReadOrnament(buf, pointer(OrnamentOffsetsAt + 2 * n)));

    TFtcDecoder decoder;
    decoder.Samples.SetCanonical(CanonicalSources(samples));
    const bool ok = ReadPositions(m, keys, TPatternNumbering::ByFirstUse, "pattern and transposition pairs", ctx,
                                  [&](int number, uint64_t key) {
                                      const std::size_t entry = patterns + 6 * (key & 0xFF);
                                      decoder.Transposition = SignedByte(static_cast<uint8_t>(key >> 8));
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {pointer(entry), pointer(entry + 2), pointer(entry + 4)}, decoder));
                                      return true;
                                  });
    if (!ok) return false;
    if (decoder.Samples.Overflowed()) {
        ctx.Error = TooManyInstruments(decoder.Samples.Distinct(), "samples", MaxSampleNumber);
        return false;
    }
    // Only ornaments that are heard count; identical ones share a number.
    TMergedNumbers orn(1, MaxFtcOrnaments, CanonicalSources(ornaments));
    if (!NumberHeardOrnaments(m, orn, static_cast<int>(OrnamentCount), ctx.Error)) return false;
    SetLoopPosition(m, buf.At(LoopAt));

    StoreUsedInstruments(m, samples, decoder.Samples.Sources(), ornaments, orn.Sources());
    return true;
}

}  // namespace brisko
