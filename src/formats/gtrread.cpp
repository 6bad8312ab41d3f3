// Global Tracker (.gtr) modules.
#include <algorithm>

#include "formats/importcommon.h"
#include "formats/importers2.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t DelayAt = 0;
constexpr std::size_t VersionAt = 4;
constexpr std::size_t TitleAt = 7;
constexpr std::size_t TitleSize = 32;
constexpr std::size_t SampleOffsetsAt = 37;    // entry n at 37 + 2n, samples 1..16
constexpr std::size_t OrnamentOffsetsAt = 69;  // entry n at 69 + 2n, ornaments 1..15
constexpr std::size_t PatternTableAt = 101;    // three channel offsets per pattern
constexpr std::size_t PositionCountAt = 293;
constexpr std::size_t LoopAt = 294;
constexpr std::size_t PositionsAt = 295;       // pattern table offsets (6 per pattern)

constexpr int SampleCount = 16;
constexpr int OrnamentCount = 15;
// Version 16 keeps envelope mode across ornament codes, and a release there
// does not end its group (a note may follow on the same line).
constexpr uint8_t Version16 = 16;
// The tracker's patterns have 64 lines. Some compiled patterns lose
// channel A's end marker: their last skip runs one line past the 64 and the
// stream goes on in zero bytes. Such a pattern plays for 66 lines (the zero
// bytes of line 65 are notes) and then the next position starts.
constexpr int LinesWithoutEndMarker = 66;

class TGtrDecoder final : public TTableDecoder {
public:
    explicit TGtrDecoder(bool version16) : version16_(version16) {}

    bool EndsPattern(uint8_t code) const override { return code == 0xFF || line_ >= LinesWithoutEndMarker; }
    void BeginLine(TPatternLine&, int line) override { line_ = line; }
    // The skip of a group holds for that group only.
    void BeginGroup(TGroup& g) override { g.Skip = 0; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override { return ApplyCode(*this, Codes, g, code); }

private:
    struct TChannel {
        bool EnvelopeMode = false;
        uint8_t Ornament = 0;
    };
    TChannel& Chan(const TGroup& g) { return chan_[static_cast<std::size_t>(g.Channel)]; }

    TGroupEnd Ornament(TGroup& g, uint8_t code) {
        TChannel& ch = Chan(g);
        ch.Ornament = static_cast<uint8_t>(code - 0x70);
        g.Cell.Ornament = ch.Ornament;
        if (version16_ && ch.EnvelopeMode) {
            // The envelope runs on. Ornament 0 can only be chosen together
            // with an envelope type, which restarts it with the last shape
            // and period; any other ornament leaves the envelope alone.
            if (ch.Ornament == 0) {
                g.Cell.EnvelopeType = shape_;
                g.Row.Envelope = period_;
            }
        } else {
            ch.EnvelopeMode = false;
            g.Cell.EnvelopeType = 15;
        }
        return TGroupEnd::None;
    }
    TGroupEnd Skip(TGroup& g, uint8_t code) {
        g.Skip = code - 0x80;
        return TGroupEnd::None;
    }
    TGroupEnd Envelope(TGroup& g, uint8_t code) {
        TChannel& ch = Chan(g);
        ch.EnvelopeMode = true;
        shape_ = code == 0xC0 ? 9 : code == 0xCF ? 7 : static_cast<uint8_t>(code - 0xC0);
        period_ = g.In.Byte();
        g.Cell.EnvelopeType = shape_;
        g.Cell.Ornament = ch.Ornament;
        g.Row.Envelope = period_;
        return TGroupEnd::None;
    }
    TGroupEnd Release(TGroup& g, uint8_t) {
        g.Cell.Note = NoteRelease;
        return version16_ ? TGroupEnd::None : TGroupEnd::Release;
    }
    TGroupEnd Volume(TGroup& g, uint8_t code) {
        g.Cell.Volume = static_cast<uint8_t>(code - 0xE0);
        return TGroupEnd::None;
    }

    static constexpr TCode<TGtrDecoder> Codes[] = {
        {0x00, 0x5F, &TGtrDecoder::Note},     {0x60, 0x6F, &TGtrDecoder::Sample},
        {0x70, 0x7F, &TGtrDecoder::Ornament}, {0x80, 0xBF, &TGtrDecoder::Skip},
        {0xC0, 0xCF, &TGtrDecoder::Envelope}, {0xD0, 0xDF, &TGtrDecoder::Empty},
        {0xE0, 0xE0, &TGtrDecoder::Release},  {0xE1, 0xEF, &TGtrDecoder::Volume},
    };

    bool version16_;
    int line_ = 0;
    std::array<TChannel, 3> chan_{};
    uint8_t shape_ = 9;
    uint8_t period_ = 0;
};

// Loop and length are stored times 4, then 4 bytes per tick.
void ReadSample(const TModuleBuffer& buf, std::size_t at, TSample& s) {
    s.Length = static_cast<uint8_t>(buf.At(at + 1) / 4);
    s.Loop = static_cast<uint8_t>(std::min<int>(buf.At(at) / 4, std::max(0, s.Length - 1)));
    for (std::size_t t = 0; t < s.Length; ++t) {
        const std::size_t b = at + 2 + 4 * t;
        const uint8_t b1 = buf.At(b + 1);
        TSampleTick& k = s.Items[t];
        k.Amplitude = buf.At(b) & 0x0F;
        k.EnvelopeEnabled = (b1 & 0x80) != 0;
        k.MixerNoise = (b1 & 0x40) == 0;
        k.MixerTone = (b1 & 0x20) == 0;
        if (k.MixerNoise) k.EnvNoiseShift = Signed5(b1 & 0x1F);
        k.ToneShift = static_cast<int16_t>(buf.Word(b + 2));
    }
}

void ReadOrnament(const TModuleBuffer& buf, std::size_t at, TOrnament& o) {
    o.Length = buf.At(at + 1);
    o.Loop = std::min<int>(buf.At(at), std::max(0, o.Length - 1));
    for (int i = 0; i < o.Length; ++i) o.Items[static_cast<std::size_t>(i)] = SignedByte(buf.At(at + 2 + i));
}

}  // namespace

bool ReadGlobalTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    m.Speed = buf.At(DelayAt);
    m.Title = TextField(buf, TitleAt, TitleSize);

    std::vector<uint64_t> keys(buf.At(PositionCountAt));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = buf.At(PositionsAt + i) / 6;

    TGtrDecoder decoder(buf.At(VersionAt) == Version16);
    TInstrumentUse use;
    const bool ok = ReadPositions(m, keys, TPatternNumbering::KeepWhenPossible, "patterns", ctx,
                                  [&](int number, uint64_t key) {
                                      const std::size_t entry = PatternTableAt + 6 * key;
                                      m.Patterns[number].emplace(DecodePattern(
                                          buf, {buf.Word(entry), buf.Word(entry + 2), buf.Word(entry + 4)},
                                          decoder, &use));
                                      return true;
                                  });
    if (!ok) return false;
    SetLoopPosition(m, buf.At(LoopAt));

    for (int n = 1; n <= SampleCount; ++n)
        if (use.SampleUsed(n))
            ReadSample(buf, buf.Word(SampleOffsetsAt + 2 * static_cast<std::size_t>(n)), m.Samples[n].emplace());
    for (int n = 1; n <= OrnamentCount; ++n)
        if (use.OrnamentUsed(n))
            ReadOrnament(buf, buf.Word(OrnamentOffsetsAt + 2 * static_cast<std::size_t>(n)),
                         m.Ornaments[n].emplace());
    return true;
}

}  // namespace brisko
