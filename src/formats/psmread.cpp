// Pro Sound Maker (.psm) modules.
//
// Channel codes, as the known modules use them (each channel's notes are
// steps from the channel's previous note, which starts every pattern at
// D-5):
//
//   0x00..0x5F  note, b semitones below the previous note, going round
//               from below 1 to 96 (96 plays as B-8); ends the group
//   0x60        release; ends the group
//   0x61..0x6F  sample (table entry b - 0x61)
//   0x70..0x7F  ornament (table entry b - 0x70)
//   0x90        empty line; ends the group
//   0x91..0x9F  volume 1..15
//   0xA0        envelope and ornament off
//   0xA1..0xA4  envelope shape 8, 10, 12 or 14, played as a note: every note
//               restarts it with the note's tone period / 16 as its period
//   0xB8..0xF7  the lines each later group lasts: b - 0xB7
//   0xFB        envelope-as-note mode on (with the last shape)
//   0xFF        end of the channel; channel A's ends the pattern
//   others      no effect
//
// The state of a channel (sample, volume, ornament) carries over from the
// pattern played before; the note starts again at D-5 and envelope-as-note
// mode is off at the start of every pattern.
//
// Samples: byte 0 bits 0-4 the last tick, bits 5-7 the decay (d: the
// amplitude falls by (d + 1) / 2 a step; 0 none); byte 1 bits 0-4 the loop
// tick, bits 5-6 the passes of the loop per decay step. Then 3 bytes per
// tick: byte 0 bits 0-3 amplitude, bit 4 tone off (the envelope plays on such
// a tick), bit 7 noise off; byte 1 bits 3-7 the noise period; bits 0-2 of
// byte 1 and byte 2 a signed 11-bit tone shift that accumulates. After the
// last tick the loop repeats, falling step by step; the module sample spells
// the fall out tick by tick until it is silent (within 64 ticks).
//
// Volume v lowers every amplitude by 15 - v (not below 0). Each (sample,
// volume) pair the notes use becomes a module sample with its amplitudes so
// lowered; pairs that come out the same share one.
#include <algorithm>
#include <cmath>

#include "formats/import2common.h"
#include "formats/importcommon.h"
#include "formats/importers2.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets.
constexpr std::size_t PositionsAt = 0;
constexpr std::size_t SampleTableAt = 2;
constexpr std::size_t OrnamentTableAt = 4;
constexpr std::size_t PatternTableAt = 6;  // 7 bytes per pattern: speed, three channel offsets
constexpr std::size_t NameAt = 8;
constexpr std::string_view NamePrefix{"psm1\0", 5};
constexpr std::size_t NamePartSize = 32;

constexpr std::size_t PatternEntrySize = 7;
constexpr uint8_t PositionsEnd = 255;
constexpr int SampleSources = 15;
constexpr int OrnamentSources = 16;
constexpr int StartNote = 50;  // D-5

// The envelope period of an envelope note: its tone period in the format's
// own equal-tempered tuning (D#-4 = 400), divided by 16 and rounded.
uint16_t EnvelopeOfNote(int note) {
    const double period = std::floor(400.0 * std::exp2((39 - note) / 12.0));
    return static_cast<uint16_t>((static_cast<int>(period) + 8) >> 4);
}

struct TPsmChannel {
    int Note = StartNote;
    int Sample = 0;
    int Volume = 15;
    uint8_t Ornament = 0;  // the format's number + 1; 0: none
    bool EnvelopeNotes = false;
    uint8_t Shape = 8;
    bool OrnamentChanged = false;  // not yet written with a note
    bool Silent = false;   // after the channel's end
};

// A (sample, volume) pair as the patterns play it.
inline int PairKey(int sample, int volume) { return sample * 16 + volume; }

class TPsmDecoder final : public TChannelDecoder {
public:
    int Transposition = 0;

    bool EndsPattern(uint8_t code) const override { return code == 0xFF; }
    void BeginPattern() override {
        // Every pattern starts each channel from D-5, with the envelope
        // off; the ornament runs on (a pattern may follow any other, so it
        // is written again with the first note).
        for (TPsmChannel& ch : chan_) {
            ch.Note = StartNote;
            ch.EnvelopeNotes = false;
            ch.OrnamentChanged = true;
            ch.Silent = false;
        }
    }
    void BeginGroup(TGroup&) override { envelopeCode_ = false; }
    TGroupEnd Apply(TGroup& g, uint8_t code) override;

private:
    TPsmChannel& Of(const TGroup& g) { return chan_[static_cast<std::size_t>(g.Channel)]; }
    void Note(TGroup& g, int down);

    std::array<TPsmChannel, 3> chan_{};
    bool envelopeCode_ = false;
};

void TPsmDecoder::Note(TGroup& g, int down) {
    TPsmChannel& ch = Of(g);
    // The running note goes round within 1..96; 96, one past the top,
    // plays as the top note.
    ch.Note -= down;
    if (ch.Note <= 0) ch.Note += NoteCount;
    const int note = TransposedNote(std::clamp(ch.Note, 0, NoteCount - 1), Transposition);
    g.Cell.Note = static_cast<int8_t>(note);
    // Samples are numbered once all patterns are read: until then a cell
    // holds its (sample, volume) pair + 1.
    g.Cell.Sample = static_cast<uint8_t>(PairKey(ch.Sample, ch.Volume) + 1);
    if (ch.EnvelopeNotes) {
        g.Cell.EnvelopeType = ch.Shape;
        g.Cell.Ornament = ch.Ornament;
        g.Row.Envelope = EnvelopeOfNote(note);
    } else if (ch.OrnamentChanged || envelopeCode_) {
        g.Cell.EnvelopeType = 15;
        g.Cell.Ornament = ch.Ornament;
    }
    ch.OrnamentChanged = false;
}

TGroupEnd TPsmDecoder::Apply(TGroup& g, uint8_t code) {
    TPsmChannel& ch = Of(g);
    if (ch.Silent) return TGroupEnd::Empty;
    if (code < 0x60) {
        Note(g, code);
        return TGroupEnd::Note;
    }
    if (code == 0x60) {
        g.Cell.Note = NoteRelease;
        return TGroupEnd::Release;
    }
    if (code < 0x70) {
        ch.Sample = code - 0x61;
    } else if (code < 0x80) {
        ch.Ornament = static_cast<uint8_t>(code - 0x70 + 1);
        ch.OrnamentChanged = true;
    } else if (code == 0x90) {
        return TGroupEnd::Empty;
    } else if (code > 0x90 && code <= 0x9F) {
        ch.Volume = code - 0x90;
    } else if (code == 0xA0) {
        ch.EnvelopeNotes = false;
        ch.Ornament = 0;
        ch.OrnamentChanged = true;
        envelopeCode_ = true;
    } else if (code >= 0xA1 && code <= 0xA4) {
        ch.Shape = static_cast<uint8_t>(6 + 2 * (code - 0xA0));
        ch.EnvelopeNotes = true;
    } else if (code >= 0xB8 && code <= 0xF7) {
        g.Skip = code - 0xB8;
    } else if (code == 0xFB) {
        ch.EnvelopeNotes = true;
    } else if (code == 0xFF) {
        // The channel has ended: it rests until the pattern does.
        ch.Silent = true;
        g.Skip = MaxPatternLength;
        return TGroupEnd::Empty;
    }
    return TGroupEnd::None;
}

struct TPsmSample {
    std::array<TSampleTick, MaxSampleLength> Ticks{};
    int Last = 0;
    int Loop = 0;
    int Decay = 0;        // amplitude fall per step
    int DecayPeriod = 1;  // passes of the loop per step
};

TPsmSample ReadSample(const TModuleBuffer& buf, std::size_t at) {
    TPsmSample s;
    const uint8_t h0 = buf.At(at), h1 = buf.At(at + 1);
    s.Last = h0 & 0x1F;
    s.Loop = std::min(h1 & 0x1F, s.Last);
    s.Decay = ((h0 >> 5) + 1) / 2;
    s.DecayPeriod = std::max(1, (h1 >> 5) & 3);
    if (((h1 >> 5) & 3) == 0) s.Decay = 0;
    for (int t = 0; t <= s.Last; ++t) {
        const std::size_t b = at + 2 + 3 * static_cast<std::size_t>(t);
        const uint8_t b0 = buf.At(b), b1 = buf.At(b + 1), b2 = buf.At(b + 2);
        TSampleTick& k = s.Ticks[static_cast<std::size_t>(t)];
        k.Amplitude = b0 & 0x0F;
        k.MixerTone = (b0 & 0x10) == 0;
        k.MixerNoise = (b0 & 0x80) == 0;
        k.EnvelopeEnabled = !k.MixerTone;
        if (k.MixerNoise) k.EnvNoiseShift = Signed5(b1 >> 3);  // the period, as a shift from 0
        const int shift = ((b1 & 0x07) << 8) | b2;
        k.ToneShift = static_cast<int16_t>(shift & 0x400 ? shift - 0x800 : shift);
        k.ToneAccumulation = true;
    }
    return s;
}

// The module sample of a format sample played at a volume: amplitudes
// lowered by 15 - volume (not below 0), the decay written out tick by tick.
TSample MakeSample(const TPsmSample& src, int volume) {
    TSample s;
    const int drop = 15 - volume;
    const auto level = [&](const TSampleTick& k, int fall) {
        TSampleTick t = k;
        t.Amplitude = static_cast<uint8_t>(std::max(0, k.Amplitude - fall - drop));
        return t;
    };
    int n = 0;
    for (; n <= src.Last; ++n) s.Items[static_cast<std::size_t>(n)] = level(src.Ticks[static_cast<std::size_t>(n)], 0);
    s.Loop = static_cast<uint8_t>(src.Loop);
    if (src.Decay > 0) {
        // Repeat the loop with falling amplitudes until it is silent.
        const int span = src.Last - src.Loop + 1;
        for (int r = 0; n < MaxSampleLength; ++r, ++n) {
            const int fall = src.Decay * (1 + r / span / src.DecayPeriod);
            const TSampleTick& k = src.Ticks[static_cast<std::size_t>(src.Loop + r % span)];
            s.Items[static_cast<std::size_t>(n)] = level(k, fall);
            if (r % span == span - 1) {
                bool silent = true;
                for (int i = 0; i < span; ++i) silent &= s.Items[static_cast<std::size_t>(n - i)].Amplitude == 0;
                if (silent) {
                    ++n;
                    break;
                }
            }
        }
        s.Loop = static_cast<uint8_t>(std::max(0, n - span));
    }
    s.Length = static_cast<uint8_t>(std::max(n, 1));
    if (s.Loop >= s.Length) s.Loop = static_cast<uint8_t>(s.Length - 1);
    return s;
}

// Byte 0 bits 0-4 the last index; byte 1 with bit 7 set gives the loop
// index in bits 0-4, otherwise a 0 is appended and becomes the loop.
TOrnament ReadOrnament(const TModuleBuffer& buf, std::size_t at) {
    TOrnament o;
    const uint8_t h0 = buf.At(at), h1 = buf.At(at + 1);
    const int count = (h0 & 0x1F) + 1;
    for (int i = 0; i < count; ++i) o.Items[static_cast<std::size_t>(i)] = SignedByte(buf.At(at + 2 + i));
    if (h1 & 0x80) {
        o.Length = count;
        o.Loop = std::min(h1 & 0x1F, count - 1);
    } else {
        o.Items[static_cast<std::size_t>(count)] = 0;
        o.Length = count + 1;
        o.Loop = count;
    }
    return o;
}

bool AllZero(const TOrnament& o) {
    return std::all_of(o.Items.begin(), o.Items.begin() + o.Length, [](int8_t v) { return v == 0; });
}

template <class F>
void ForEachCell(TModule& m, F f) {
    for (int p = 0; p <= MaxPatternNumber; ++p)
        if (TPattern* pat = m.Patterns.find(p))
            for (int line = 0; line < pat->Length; ++line)
                for (TChannelLine& cell : pat->Items[static_cast<std::size_t>(line)].Channel) f(cell);
}

// Numbers the (sample, volume) pairs the cells name, in the order of first
// use, pairs that come out the same sharing a number, and stores them. When
// there are more than a module holds, the pairs played least often give
// way: their notes play the sample at full volume, lowered by the volume
// column (a scale where the format subtracts), and every note then writes
// its volume.
void StoreSamples(const TModuleBuffer& buf, TModule& m) {
    const std::size_t table = buf.Word(SampleTableAt);
    std::vector<TPsmSample> sources;
    std::vector<TSample> made;  // index: the pair key
    for (int sample = 0; sample < SampleSources; ++sample) {
        sources.push_back(ReadSample(buf, buf.Word(table + 2 * static_cast<std::size_t>(sample))));
        for (int volume = 0; volume < 16; ++volume) made.push_back(MakeSample(sources.back(), volume));
    }
    const std::vector<int> canon = CanonicalSources(made);

    // The pairs in the order of first use, with their counts.
    std::vector<int> order;
    std::vector<int> uses(made.size());
    ForEachCell(m, [&](TChannelLine& cell) {
        if (cell.Sample == 0) return;
        const int pair = canon[static_cast<std::size_t>(cell.Sample - 1)];
        if (uses[static_cast<std::size_t>(pair)]++ == 0) order.push_back(pair);
    });
    // Pairs kept exact; the others need their sample at full volume.
    std::vector<bool> exact(made.size());
    for (int pair : order) exact[static_cast<std::size_t>(pair)] = true;
    const auto kept = [&](int pair) { return exact[static_cast<std::size_t>(pair)]; };
    const auto full = [&](int pair) { return canon[static_cast<std::size_t>(PairKey(pair / 16, 15))]; };
    const auto slots = [&] {
        std::vector<bool> needed(made.size());
        for (int pair : order) needed[static_cast<std::size_t>(kept(pair) ? pair : full(pair))] = true;
        return static_cast<int>(std::count(needed.begin(), needed.end(), true));
    };
    std::vector<int> byUse = order;
    std::stable_sort(byUse.begin(), byUse.end(), [&](int a, int b) {
        return uses[static_cast<std::size_t>(a)] > uses[static_cast<std::size_t>(b)];
    });
    for (auto it = byUse.rbegin(); it != byUse.rend() && slots() > MaxSampleNumber; ++it)
        if (*it != full(*it)) exact[static_cast<std::size_t>(*it)] = false;
    const bool volumes = std::any_of(order.begin(), order.end(), [&](int p) { return !kept(p); });

    std::vector<int> number(made.size());
    int next = 1;
    ForEachCell(m, [&](TChannelLine& cell) {
        if (cell.Sample == 0) return;
        const int pair = canon[static_cast<std::size_t>(cell.Sample - 1)];
        const int stored = exact[static_cast<std::size_t>(pair)] ? pair : full(pair);
        int& n = number[static_cast<std::size_t>(stored)];
        if (n == 0 && next <= MaxSampleNumber) {
            n = next++;
            m.Samples[n].emplace(made[static_cast<std::size_t>(stored)]);
        }
        cell.Sample = static_cast<uint8_t>(n);
        if (volumes) cell.Volume = static_cast<uint8_t>(kept(pair) ? 15 : std::max(1, pair % 16));
    });
}

}  // namespace

bool ReadProSoundMakerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    const std::size_t positions = buf.Word(PositionsAt);

    // The name text runs up to the position list.
    std::string name;
    for (std::size_t i = NameAt; i < positions && i < ModuleBufferSize; ++i)
        name.push_back(static_cast<char>(buf.At(i)));
    if (name.compare(0, NamePrefix.size(), NamePrefix) == 0) name.erase(0, NamePrefix.size());
    for (char& c : name)
        if (static_cast<uint8_t>(c) < 32) c = ' ';
    name = Trim(name);
    m.Title = Trim(name.substr(0, std::min(name.size(), NamePartSize)));
    m.Author = name.size() > NamePartSize ? Trim(name.substr(NamePartSize, NamePartSize)) : std::string();

    std::vector<uint64_t> keys;
    std::size_t at = positions;
    for (; buf.At(at) != PositionsEnd && keys.size() <= MaxPositions && at < ModuleBufferSize; at += 2)
        keys.push_back(buf.At(at) | (buf.At(at + 1) << 8));

    const std::size_t patterns = buf.Word(PatternTableAt);
    m.Speed = keys.empty() ? m.Speed : buf.At(patterns + PatternEntrySize * (keys[0] & 0xFF));
    // The channels' sample, volume and ornament carry over from the pattern
    // played before, so the patterns are decoded in the order the positions
    // play them; one played again is decoded again only to carry them on.
    TPsmDecoder decoder;
    const auto decode = [&](uint64_t key) {
        const std::size_t entry = patterns + PatternEntrySize * (key & 0xFF);
        decoder.Transposition = SignedByte(static_cast<uint8_t>(key >> 8));
        TPattern pat = DecodePattern(buf, {buf.Word(entry + 1), buf.Word(entry + 3), buf.Word(entry + 5)}, decoder);
        // The pattern's own speed.
        TChannelLine& first = pat.Items[0].Channel[0];
        first.Command = 11;
        first.CommandDelay = 0;
        first.CommandParam = buf.At(entry);
        return pat;
    };
    std::size_t played = 0;
    const bool ok = ReadPositions(m, keys, TPatternNumbering::ByFirstUse, "pattern and transposition pairs", ctx,
                                  [&](int number, uint64_t key) {
                                      for (; keys[played] != key; ++played) decode(keys[played]);
                                      ++played;
                                      m.Patterns[number].emplace(decode(key));
                                      return true;
                                  });
    if (!ok) return false;
    StoreSamples(buf, m);
    if (buf.At(at) == PositionsEnd && buf.At(at + 1) != 0xFF) SetLoopPosition(m, buf.At(at + 1));

    // Ornaments: those heard, identical ones merged; one without offsets is
    // no ornament at all.
    const std::size_t ornaments = buf.Word(OrnamentTableAt);
    std::vector<TOrnament> orns;
    for (int n = 0; n < OrnamentSources; ++n)
        orns.push_back(ReadOrnament(buf, buf.Word(ornaments + 2 * static_cast<std::size_t>(n))));
    TMergedNumbers orn(1, MaxOrnamentNumber, CanonicalSources(orns));
    const auto offsets = [&](int raw) { return !AllZero(orns[static_cast<std::size_t>(raw - 1)]); };
    if (!NumberHeardOrnaments(m, orn, OrnamentSources, ctx.Error, offsets)) return false;
    const std::vector<int> used = orn.Sources();
    for (std::size_t i = 0; i < used.size(); ++i)
        m.Ornaments[static_cast<int>(i) + 1].emplace(orns[static_cast<std::size_t>(used[i])]);
    return true;
}

}  // namespace brisko
