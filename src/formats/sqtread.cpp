// SQ-Tracker (.sqt) modules.
#include <algorithm>
#include <array>
#include <vector>

#include "formats/import2common.h"
#include "formats/importcommon.h"
#include "formats/importers2.h"

namespace brisko {
namespace {

using namespace import;

// Header offsets (after preparation).
constexpr std::size_t SampleTableAt = 2;    // one word per sample, entry n at table + 2n
constexpr std::size_t OrnamentTableAt = 4;  // likewise
constexpr std::size_t PatternTableAt = 6;   // likewise, patterns from 1
constexpr std::size_t PositionsAt = 8;      // 7-byte records, ended by a first byte of 0
constexpr std::size_t LoopRecordAt = 10;
constexpr std::size_t FirstTableWord = 2;
constexpr uint16_t TablesStart = 10;  // where the first table lies once prepared

constexpr std::size_t RecordSize = 7;
// Ends the count when the data has no closing zero.
constexpr std::size_t MaxRecords = 256;
constexpr int InstrumentCount = 31;
// Ornament numbers have five bits, 0..31: a nibble plus one bit of the byte before it.
constexpr std::size_t OrnamentSources = 32;
constexpr int Ticks = 32;

// The position record's channel fields, in the record's order: the first
// field drives chip channel C, the last channel A.
constexpr std::array<std::size_t, 3> RecordChannel = {2, 1, 0};
// The pattern of the record's third field gives the length of all three.
constexpr std::size_t LengthField = 2;

std::size_t Records(const TModuleBuffer& buf, std::size_t positions) {
    std::size_t n = 0;
    while (n < MaxRecords && buf.At(positions + RecordSize * n) != 0) ++n;
    return n;
}

// A record's transposition nibble: 0..8 up, 9..15 down by 1..7.
int Transposition(uint8_t b) {
    const int t = b >> 4;
    return t > 8 ? 8 - t : t;
}

// One decoder reads all patterns, so Note, Ornament, After and Previous carry over from pattern to
// pattern. Transposition, VolumeEnabled, Attenuation and Repeats are set anew for each position
// record.
struct TSqtChannel {
    int Transposition = 0;
    bool VolumeEnabled = false;
    int Attenuation = 0;           // the channel's volume, 15 - the module's
    int Note = -1;                 // current note, before the transposition
    uint8_t Ornament = 0;          // current ornament (the format's number)
    std::vector<uint8_t> After;    // the byte after the last note, with its parameters
    TChannelLine Previous;         // the last event, for repeats
    uint16_t PreviousEnvelope = 0; // ... and its envelope period
    int Repeats = 0;               // skipped lines still to repeat it on
};

// Turns the codes of three channels into cells. Each code ends its group, as Apply returns only
// Note, Release or Empty. BeginLine clears read_, BeginGroup marks the channels that have data on
// the line, and EndLine fills the unmarked ones from Previous while they have repeats left.
class TSqtDecoder final : public TChannelDecoder {
public:
    std::array<TSqtChannel, 3> Chan{};
    int Speed = 1;

    // The length is known beforehand from the byte in front of the channel data, so no code has to
    // end a pattern.
    bool EndsPattern(uint8_t) const override { return false; }
    void BeginLine(TPatternLine& row, int line) override {
        read_ = {};
        // The record's volume holds from the pattern's first line.
        if (line == 0)
            for (std::size_t c = 0; c < 3; ++c)
                if (Chan[c].VolumeEnabled)
                    row.Channel[c].Volume = static_cast<uint8_t>(std::max(1, 15 - Chan[c].Attenuation));
    }
    void BeginGroup(TGroup& g) override {
        // Only codes 0xA0..0xBF set a skip, and it must not carry over into the next group.
        g.Skip = 0;
        read_[static_cast<std::size_t>(g.Channel)] = true;
    }
    TGroupEnd Apply(TGroup& g, uint8_t code) override;
    void EndGroup(TGroup& g, TGroupEnd end) override;
    void EndLine(TPatternLine& row, int line) override;

private:
    TSqtChannel& Of(const TGroup& g) { return Chan[static_cast<std::size_t>(g.Channel)]; }
    void PlayNote(TGroup& g, int note);
    void Repeat(TPatternLine& row, int channel);
    void ApplyAfter(TGroup& g, const std::vector<uint8_t>& after);
    // Reads the byte after a note and the parameters it takes.
    std::vector<uint8_t> ReadAfter(TCursor& in);
    void Special(TGroup& g, int command, const uint8_t*& params);
    // Every special command takes one parameter byte.
    static int SpecialParameters(int command) { return command == 0 ? 0 : 1; }
    void SetVolume(TGroup& g, TSqtChannel& ch, int attenuation);

    std::array<bool, 3> read_{};
};

// Below 0x80 the byte is itself a command; 0x80..0xBF holds a sample only; from 0xC0 a second byte
// follows with an ornament nibble and a command nibble. The bytes are returned raw, so that Apply
// can keep them and play them again for a relative note.
std::vector<uint8_t> TSqtDecoder::ReadAfter(TCursor& in) {
    std::vector<uint8_t> after{in.Byte()};
    int command = 0;
    if (after[0] < 0x80) {
        command = after[0];
    } else if (after[0] & 0x40) {
        after.push_back(in.Byte());
        command = after[1] & 0x0F;
    }
    if (command != 0)
        for (int i = 0; i < SpecialParameters(command); ++i) after.push_back(in.Byte());
    return after;
}

// Must split the bytes just as ReadAfter collected them. For C3 25 07 the sample is (0xC3 >> 1) &
// 0x1F = 1, the ornament is 2 + 16 * 1 = 18, and command 5 with parameter 7 sets speed 7.
void TSqtDecoder::ApplyAfter(TGroup& g, const std::vector<uint8_t>& after) {
    if (after.empty()) return;
    TSqtChannel& ch = Of(g);
    const uint8_t a = after[0];
    const uint8_t* params = after.data() + 1;
    int command = 0;
    if (a < 0x80) {
        command = a;
    } else {
        // Sample 0 leaves the cell's sample as it is.
        if (const int s = (a >> 1) & 0x1F) g.Cell.Sample = static_cast<uint8_t>(s);
        if (a & 0x40) {
            ch.Ornament = static_cast<uint8_t>((after[1] >> 4) + 16 * (a & 1));
            g.Cell.Ornament = ch.Ornament;
            // Notes below 0x60 have put 15 here already; the relative notes 0x80..0x9F have not.
            if (g.Cell.EnvelopeType == 0) g.Cell.EnvelopeType = 15;
            command = after[1] & 0x0F;
            // Steps over the ornament and command byte to the command's own parameter.
            ++params;
        }
    }
    if (command != 0) Special(g, command, params);
}

void TSqtDecoder::SetVolume(TGroup& g, TSqtChannel& ch, int attenuation) {
    // The sum wraps at 16, which lets a parameter count down: 3 + 0xFF gives 2, so the volume
    // rises from 12 to 13.
    ch.Attenuation = attenuation & 0x0F;
    // Volume 0 cannot be written (it means "keep"); 1 is the nearest.
    g.Cell.Volume = static_cast<uint8_t>(std::max(1, 15 - ch.Attenuation));
}

// `params` must point at the command's parameter byte and is moved past it. Callers keep command 0
// out, as it has no parameter and would fall into the envelope case.
void TSqtDecoder::Special(TGroup& g, int command, const uint8_t*& params) {
    TSqtChannel& ch = Of(g);
    switch (command) {
    case 1:
        if (ch.VolumeEnabled) SetVolume(g, ch, *params & 0x0F);
        ++params;
        break;
    case 2:
        if (ch.VolumeEnabled) SetVolume(g, ch, ch.Attenuation + *params);
        ++params;
        break;
    case 3:
    case 4:
        // Commands 1 and 2 for all three channels at once.
        for (std::size_t c = 0; c < 3; ++c) {
            // Channels whose record has the volume switched off keep their state, as with commands
            // 1 and 2.
            TSqtChannel& other = Chan[c];
            if (!other.VolumeEnabled) continue;
            const int attenuation = command == 3 ? *params & 0x0F : other.Attenuation + *params;
            other.Attenuation = attenuation & 0x0F;
            g.Row.Channel[c].Volume = static_cast<uint8_t>(std::max(1, 15 - other.Attenuation));
        }
        // The one parameter serves all three channels, so it is passed once, after the loop.
        ++params;
        break;
    case 5:
    case 6: {
        const int base = command == 5 ? 0 : Speed;
        // Speeds wrap within 1..32, with 0 read as 32. A relative change can also slow down or
        // speed up: 6 + 0xFE = 260, and 260 & 31 = 4.
        int speed = (base + *params++) & 31;
        if (speed == 0) speed = 32;
        // Shared by the three channels, so a later command 6 on any of them builds on this value.
        Speed = speed;
        g.Cell.Command = 11;
        g.Cell.CommandParam = static_cast<uint8_t>(speed);
        break;
    }
    case 7:
    case 8:
        g.Cell.Command = command == 7 ? 2 : 1;
        g.Cell.CommandDelay = 1;
        g.Cell.CommandParam = *params++;
        break;
    default: {
        // Command 9 gives shape 8. Shape 15 comes from command 16, but type 15 in a cell means no
        // envelope, so 7 is written, which sounds the same on the AY chip.
        const int shape = (command - 1) & 15;
        g.Cell.EnvelopeType = static_cast<uint8_t>(shape == 15 ? 7 : shape);
        g.Cell.Ornament = ch.Ornament;
        // The period is a single byte and belongs to the row, so the last channel to set it on a
        // line wins.
        g.Row.Envelope = *params++;
        break;
    }
    }
}

void TSqtDecoder::PlayNote(TGroup& g, int note) {
    TSqtChannel& ch = Of(g);
    // Kept without the transposition, so that relative steps do not add it again. Code 0x10 under
    // transposition -3 stores 16 and writes 16 - 3 + 2 = 15 to the cell.
    ch.Note = std::clamp(note, 0, 0x7F);
    g.Cell.Note = static_cast<int8_t>(std::clamp(ch.Note + ch.Transposition + 2, 0, NoteCount - 1));
}

// Chooses by range: 0x00..0x5F a note and the byte after it, 0x60..0x6E a command without a note,
// 0x6F..0x7F a release, 0x80..0x9F a step from the current note, 0xA0..0xBF a skip, and from 0xC0
// a new sample.
TGroupEnd TSqtDecoder::Apply(TGroup& g, uint8_t code) {
    TSqtChannel& ch = Of(g);
    if (code < 0x60) {
        PlayNote(g, code);
        // A note plays without ornament and envelope unless the byte after it sets them.
        ch.Ornament = 0;
        g.Cell.Ornament = 0;
        g.Cell.EnvelopeType = 15;
        ch.After = ReadAfter(g.In);
        ApplyAfter(g, ch.After);
        return TGroupEnd::Note;
    }
    if (code < 0x6F) {
        std::vector<uint8_t> params;
        // Code 0x60 takes no byte and does nothing; 0x61..0x6E are commands 1..14.
        for (int i = 0; i < SpecialParameters(code - 0x60); ++i) params.push_back(g.In.Byte());
        const uint8_t* p = params.data();
        if (code != 0x60) Special(g, code - 0x60, p);
        return TGroupEnd::Empty;
    }
    if (code < 0x80) {
        g.Cell.Note = NoteRelease;
        // 0x6F is a plain release; 0x70..0x7F add commands 1..16.
        if (code > 0x6F) {
            std::vector<uint8_t> params;
            for (int i = 0; i < SpecialParameters(code - 0x6F); ++i) params.push_back(g.In.Byte());
            const uint8_t* p = params.data();
            Special(g, code - 0x6F, p);
        }
        return TGroupEnd::Release;
    }
    if (code < 0xA0) {
        // Before the first note there is nothing to step from.
        if (ch.Note < 0) return TGroupEnd::Empty;
        const int step = code & 0x0F;
        // Bit 4 gives the direction: 0x83 goes up by 3, 0x93 down by 3.
        PlayNote(g, (code & 0x10) ? ch.Note - step : ch.Note + step);
        // The stored commands take effect again with their old parameters, so a relative volume or
        // speed change adds up with each such note.
        ApplyAfter(g, ch.After);
        return TGroupEnd::Note;
    }
    if (code < 0xC0) {
        g.Skip = code & 0x0F;
        // 0xB3 repeats the last note on this line at once and leaves three more repeats for
        // EndLine to spread over the skipped lines.
        if (code & 0x10) {
            Repeat(g.Row, g.Channel);
            ch.Repeats = g.Skip;
        }
        return TGroupEnd::Empty;
    }
    g.Cell.Sample = static_cast<uint8_t>(code & 0x1F);
    // The current note is struck again with the new sample. With no note yet the cell gets the
    // sample alone, but still counts as the last event.
    if (ch.Note >= 0) PlayNote(g, ch.Note);
    return TGroupEnd::Note;
}

void TSqtDecoder::EndGroup(TGroup& g, TGroupEnd end) {
    // Releases, commands and skips leave the stored event alone, so repeats go back to the last
    // real note.
    if (end != TGroupEnd::Note) return;
    Of(g).Previous = g.Cell;
    Of(g).PreviousEnvelope = g.Row.Envelope;
}

void TSqtDecoder::Repeat(TPatternLine& row, int channel) {
    const TSqtChannel& ch = Chan[static_cast<std::size_t>(channel)];
    row.Channel[static_cast<std::size_t>(channel)] = ch.Previous;
    // The period is restored only if the cell turns an envelope on (types 1..14); otherwise it
    // would overwrite what another channel set on this row.
    if (ch.Previous.EnvelopeType != 0 && ch.Previous.EnvelopeType != 15) row.Envelope = ch.PreviousEnvelope;
}

void TSqtDecoder::EndLine(TPatternLine& row, int) {
    for (std::size_t c = 0; c < 3; ++c) {
        TSqtChannel& ch = Chan[c];
        // The line that holds the repeat code counts as read, so it does not use up one of the
        // repeats.
        if (read_[c] || ch.Repeats == 0) continue;
        Repeat(row, static_cast<int>(c));
        --ch.Repeats;
    }
}

// Loop start (above 31: no loop) and length, then 32 ticks of 3 bytes.
struct TRepeatHeader {
    // The default does not loop, which is what the entries of samples that are not read keep.
    int Start = 32;
    int Length = 0;
    bool Loops() const { return Start <= 31; }
};

// Length and loop of 32 items that play once and then repeat the header's
// stretch: the stretch moves behind the 32 items unless it ends with them.
// A stretch of no items repeats the one it starts at.
template <class Items>
std::pair<int, int> ApplyRepeat(Items& items, TRepeatHeader h) {
    // Start 10 and length 5 end at 15, so items 10..14 are copied to 32..36 and the result is
    // length 37, loop 32. Start 20 and length 12 reach 32, so nothing is copied and the loop is
    // 20. `Items` needs room for 63 entries, as a stretch can have up to 31.
    const int g = std::min(h.Start + h.Length, Ticks);
    if (g == Ticks) return {Ticks, h.Start};
    const int n = std::max(1, g - h.Start);
    for (int i = 0; i < n; ++i)
        items[static_cast<std::size_t>(Ticks + i)] = items[static_cast<std::size_t>(h.Start + i)];
    return {Ticks + n, Ticks};
}

TSample ReadSample(const TModuleBuffer& buf, std::size_t at, TRepeatHeader& h) {
    TSample s;
    // Handed back to the caller because ornaments without a loop borrow it later.
    h = {buf.At(at), buf.At(at + 1)};
    for (std::size_t t = 0; t < Ticks; ++t) {
        const std::size_t b = at + 2 + 3 * t;
        const uint8_t b0 = buf.At(b), b1 = buf.At(b + 1);
        TSampleTick& k = s.Items[t];
        k.Amplitude = b0 & 0x0F;
        // Amplitude 0 stands for a tick played by the envelope.
        k.EnvelopeEnabled = k.Amplitude == 0;
        k.MixerNoise = (b1 & 0x20) != 0;
        k.MixerTone = (b1 & 0x40) != 0;
        // The fifth, lowest bit comes from bit 7 of b1: b0 = 0x3A and b1 = 0xA0 give 3 * 2 + 1 = 7
        // before the sign is applied.
        if (k.MixerNoise) k.EnvNoiseShift = Signed5((b0 >> 4) * 2 + (b1 >> 7));
        const int shift = ((b1 & 0x0F) << 8) | buf.At(b + 2);
        // A 12-bit size with its sign in bit 4, where set means plus: bytes 0x12 0x34 give +564,
        // 0x02 0x34 give -564.
        k.ToneShift = static_cast<int16_t>((b1 & 0x10) ? shift : -shift);
    }
    if (!h.Loops()) {
        // A default tick behind the 32 loops on itself, so the sample plays once and then stays
        // there.
        s.Items[Ticks] = TSampleTick{};
        s.Length = Ticks + 1;
        s.Loop = Ticks;
    } else {
        const auto [length, loop] = ApplyRepeat(s.Items, h);
        s.Length = static_cast<uint8_t>(length);
        s.Loop = static_cast<uint8_t>(loop);
    }
    return s;
}

TOrnament ReadOrnament(const TModuleBuffer& buf, std::size_t at, TRepeatHeader sampleRepeat) {
    TOrnament o;
    TRepeatHeader h{buf.At(at), buf.At(at + 1)};
    for (std::size_t i = 0; i < Ticks; ++i) o.Items[i] = SignedByte(buf.At(at + 2 + i));
    // An ornament without a loop steps along with its sample.
    if (!h.Loops()) h = sampleRepeat;
    // Neither of the two loops, so the ornament runs through all its 32 items again and again.
    if (!h.Loops()) {
        o.Length = Ticks;
        o.Loop = 0;
    } else {
        const auto [length, loop] = ApplyRepeat(o.Items, h);
        o.Length = length;
        o.Loop = loop;
    }
    return o;
}

}  // namespace

void PrepareSQTrackerModule(TModuleBuffer& buf, int&) {
    // The file's words are addresses in the memory it was made for. The shift that brings the
    // first table to 10 applies to all of them, modulo 65536: a first word of 0xC00A gives 0x4000,
    // which turns 0xC123 into 0x0123.
    const auto delta = static_cast<uint16_t>(TablesStart - buf.Word(FirstTableWord));
    const auto moved = [&](std::size_t at) -> std::size_t { return static_cast<uint16_t>(buf.Word(at) + delta); };
    // The words in the buffer are still the old ones here, so each is shifted as it is read.
    const std::size_t positions = moved(PositionsAt);
    int last = 0;
    // The pattern table does not store its size, so the highest number used by a record marks its
    // end. Bit 7 is the volume flag and is masked out.
    for (std::size_t r = 0, n = Records(buf, positions); r < n; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            last = std::max(last, buf.At(positions + RecordSize * r + 2 * c) & 0x7F);
    const std::size_t end =
        std::min(moved(PatternTableAt) + 2 * static_cast<std::size_t>(last) + 2, ModuleBufferSize - 1);
    // Every word from the first table word to the last used pattern entry is taken as an address.
    // The limit on `end` keeps both bytes inside the buffer.
    for (std::size_t at = FirstTableWord; at + 1 < end; at += 2) {
        const auto w = static_cast<uint16_t>(buf.Word(at) + delta);
        buf.Bytes[at] = static_cast<uint8_t>(w);
        buf.Bytes[at + 1] = static_cast<uint8_t>(w >> 8);
    }
}

// Relies on PrepareSQTrackerModule having run, since the header and table words are used directly
// as buffer offsets.
bool ReadSQTrackerModule(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    const std::size_t positions = buf.Word(PositionsAt);
    const std::size_t records = Records(buf, positions);
    m.Speed = buf.At(positions + 6);

    // Every distinct record is a pattern of its own.
    std::vector<uint64_t> keys(records);
    // Byte i of a record goes to bits 8i and up, so field f has its pattern byte at bit 16f, its
    // volume byte at 16f + 8, and the delay is at bit 48. Records that differ only in
    // transposition, volume or delay thus become separate patterns.
    for (std::size_t r = 0; r < records; ++r)
        for (std::size_t i = 0; i < RecordSize; ++i)
            keys[r] |= static_cast<uint64_t>(buf.At(positions + RecordSize * r + i)) << (8 * i);

    const std::size_t patterns = buf.Word(PatternTableAt);
    TSqtDecoder decoder;
    TInstrumentUse use;
    const bool ok = ReadPositions(
        m, keys, TPatternNumbering::ByFirstUse, "position records", ctx, [&](int number, uint64_t key) {
            std::array<std::size_t, 3> starts{};
            int length = 0;
            for (std::size_t f = 0; f < 3; ++f) {
                const std::size_t c = RecordChannel[f];
                const auto pattern = static_cast<uint8_t>(key >> (16 * f));
                const auto volume = static_cast<uint8_t>(key >> (16 * f + 8));
                const std::size_t at = buf.Word(patterns + 2 * (pattern & 0x7F));
                // The word points at the length byte; the channel's codes start right behind it.
                starts[c] = at + 1;
                if (f == LengthField) length = buf.At(at);
                // The notes, the repeats and the byte after the last note
                // go on from the pattern decoded before.
                TSqtChannel& ch = decoder.Chan[c];
                ch.Repeats = 0;
                ch.Transposition = Transposition(volume);
                ch.VolumeEnabled = (pattern & 0x80) != 0;
                ch.Attenuation = volume & 0x0F;
            }
            // Set before decoding, as command 6 adds to it.
            decoder.Speed = static_cast<int>(key >> 48) & 0xFF;
            // A length byte of 0 still gives one line.
            TPattern& pat = m.Patterns[number].emplace(DecodePattern(buf, starts, decoder, &use, std::max(length, 1)));
            // The record's delay is the speed of its pattern.
            TPatternLine& first = pat.Items[0];
            bool hasSpeed = false;
            for (const TChannelLine& cell : first.Channel) hasSpeed |= cell.Command == 11;
            // A speed command on the first line comes after the record's delay and so takes its
            // place.
            if (!hasSpeed) {
                // Takes the first channel without a command, or the third when the first two have
                // one.
                std::size_t c = 0;
                while (c < 2 && first.Channel[c].Command != 0) ++c;
                first.Channel[c].Command = 11;
                first.Channel[c].CommandDelay = 0;
                first.Channel[c].CommandParam = static_cast<uint8_t>(key >> 48);
            }
            return true;
        });
    if (!ok) return false;
    // Turns the loop record's address into an index: 14 bytes behind the first record is position
    // 2.
    SetLoopPosition(m, static_cast<int>((buf.Word(LoopRecordAt) - positions) / RecordSize));

    const std::size_t samples = buf.Word(SampleTableAt);
    std::array<TRepeatHeader, InstrumentCount + 1> repeats{};
    for (int n = 1; n <= InstrumentCount; ++n) {
        if (!use.SampleUsed(n)) continue;
        m.Samples[n].emplace(ReadSample(buf, buf.Word(samples + 2 * static_cast<std::size_t>(n)),
                                        repeats[static_cast<std::size_t>(n)]));
    }
    // Ornaments are numbered by first use among those heard.
    const THeardOrnaments heard = HeardOrnaments(m);
    if (heard.Order.size() > MaxOrnamentNumber) {
        ctx.Error = TooManyInstruments(static_cast<int>(heard.Order.size()), "ornaments", MaxOrnamentNumber);
        return false;
    }
    const std::size_t ornaments = buf.Word(OrnamentTableAt);
    // Maps the format's ornament number to the new one; entries that are not heard stay 0.
    std::vector<int> numbers(OrnamentSources);
    for (std::size_t i = 0; i < heard.Order.size(); ++i) {
        const int source = heard.Order[i];
        if (source >= static_cast<int>(OrnamentSources)) continue;
        numbers[static_cast<std::size_t>(source)] = static_cast<int>(i) + 1;
        const int sample = heard.FirstSample[static_cast<std::size_t>(source)];
        // Entry 0 of `repeats` is never filled, so an ornament without a known sample finds no
        // loop there.
        const auto first = static_cast<std::size_t>(std::clamp(sample, 0, InstrumentCount));
        m.Ornaments[static_cast<int>(i) + 1].emplace(
            ReadOrnament(buf, buf.Word(ornaments + 2 * static_cast<std::size_t>(source)), repeats[first]));
    }
    // Must come last: until here the cells hold the format's own numbers, which HeardOrnaments and
    // the table lookups above depend on.
    RenumberOrnaments(m, numbers);
    return true;
}

}  // namespace brisko
