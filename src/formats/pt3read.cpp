// Reading Pro Tracker 3 modules.
#include <array>
#include <cstdlib>

#include "formats/loader.h"
#include "formats/pt3.h"

namespace brisko {
namespace {

// Header offsets.
constexpr std::size_t VersionDigitAt = 13;
constexpr std::size_t TitleAt = 30;
constexpr std::size_t AuthorAt = 66;
constexpr std::size_t FieldLength = 32;
// A blank here marks a single module. In files of version 3.7 to 3.9 another value is the pattern
// count N used to pair the two modules.
constexpr std::size_t TurboSoundCountAt = 98;
constexpr std::size_t NoteTableAt = 99;
constexpr std::size_t SpeedAt = 100;
constexpr std::size_t LoopAt = 102;
constexpr std::size_t PatternTableAt = 103;
constexpr std::size_t SampleTableAt = 105;
constexpr std::size_t OrnamentTableAt = 169;
constexpr std::size_t PositionsAt = 201;
// Position bytes are pattern numbers times 3, so 0xFF (85 * 3) is given up as a pattern and ends
// the list.
constexpr uint8_t PositionsEnd = 0xFF;

constexpr std::string_view ProTrackerPrefix = "ProTracker 3.";
constexpr std::string_view NativePrefix = "Brisko Tracker II";

// Version 3.6 files with TurboSound data hold the second module's patterns
// numbered down from 47.
constexpr int TurboSound36Count = 48;
// Half of 48: file patterns 24 to 47 belong to the first module and pair with 23 down to 0.
constexpr int TurboSound36FirstPattern = 24;

// In a channel line envelope types 1 to 14 are real shapes, 15 switches the envelope off and 0
// means the line says nothing about it.
constexpr uint8_t EnvelopeOff = 15;

bool StartsWith(const TModuleBuffer& buf, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (buf.At(i) != static_cast<uint8_t>(prefix[i])) return false;
    return true;
}

// A fixed-width text field; the blanks (and zero bytes of a short file)
// that pad it are not part of the text.
std::string TextField(const TModuleBuffer& buf, std::size_t at) {
    std::string s;
    for (std::size_t i = 0; i < FieldLength; ++i) s += static_cast<char>(buf.At(at + i));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Digits 0 to 5 give level 0, 7 to 9 give level 2, and 6 or a character that is no digit gives
// level 1. Without the ProTracker prefix the native header means 1 and an unknown one 0.
// WriteHeader picks its header text and digit so that the level survives this mapping.
int FeaturesLevelOf(const TModuleBuffer& buf) {
    if (StartsWith(buf, ProTrackerPrefix)) {
        const uint8_t digit = buf.At(VersionDigitAt);
        if (digit >= '0' && digit <= '5') return 0;
        if (digit >= '7' && digit <= '9') return 2;
        return 1;
    }
    return StartsWith(buf, NativePrefix) ? 1 : 0;
}

// Unpacks the four bytes of a tick. The envelope, tone and noise bits are stored inverted: a set
// bit switches that source off. PutSampleTicks is the exact inverse, so change both together.
TSampleTick DecodeTick(uint8_t b0, uint8_t b1, uint16_t toneShift) {
    TSampleTick t;
    t.EnvelopeEnabled = (b0 & 0x01) == 0;
    // Bits 1 to 5 hold a signed five-bit number. For b0 = 0x3E the field is 31, bit 4 is set, and
    // 31 - 32 gives -1.
    int shift = (b0 >> 1) & 0x1F;
    if (shift & 0x10) shift -= 32;
    t.EnvNoiseShift = static_cast<int8_t>(shift);
    t.AmplitudeSlideUp = (b0 & 0x40) != 0;
    t.AmplitudeSliding = (b0 & 0x80) != 0;
    t.Amplitude = b1 & 0x0F;
    t.MixerTone = (b1 & 0x10) == 0;
    t.EnvNoiseAccumulation = (b1 & 0x20) != 0;
    t.ToneAccumulation = (b1 & 0x40) != 0;
    t.MixerNoise = (b1 & 0x80) == 0;
    t.ToneShift = static_cast<int16_t>(toneShift);
    return t;
}

void ReadSamples(const TModuleBuffer& buf, TModule& m) {
    for (int n = 1; n <= MaxSampleNumber; ++n) {
        // The table has a word for number 0 too, so number n sits at 2 * n and the loop starts at
        // 1. A zero pointer leaves the sample absent.
        const std::size_t at = buf.Word(SampleTableAt + 2 * static_cast<std::size_t>(n));
        if (at == 0) continue;
        const uint8_t loop = buf.At(at);
        const uint8_t length = buf.At(at + 1);
        // Length bounds the writes into Items below, so an oversized one has to be refused before
        // the sample is created. A refused sample stays absent; the rest are still read.
        if (loop >= MaxSampleLength || length > MaxSampleLength) continue;
        TSample& s = m.Samples[n].emplace();
        s.Loop = loop;
        s.Length = length;
        for (std::size_t t = 0; t < length; ++t) {
            // Two bytes of loop and length come first, then four bytes per tick: tick 3 starts at
            // at + 14.
            const std::size_t p = at + 2 + 4 * t;
            s.Items[t] = DecodeTick(buf.At(p), buf.At(p + 1), buf.Word(p + 2));
        }
    }
}

void ReadOrnaments(const TModuleBuffer& buf, TModule& m) {
    for (int n = 1; n <= MaxOrnamentNumber; ++n) {
        const std::size_t at = buf.Word(OrnamentTableAt + 2 * static_cast<std::size_t>(n));
        if (at == 0) continue;
        // Stored as loop, length, then one signed byte per step, so 0xFF reads as -1.
        TOrnament& o = m.Ornaments[n].emplace();
        o.Loop = buf.At(at);
        o.Length = buf.At(at + 1);
        for (std::size_t i = 0; i < static_cast<std::size_t>(o.Length); ++i)
            o.Items[i] = static_cast<int8_t>(buf.At(at + 2 + i));
    }
}

// One channel's byte stream. Reading past the buffer finds the end of the
// data, which a group reads as an empty line.
class TStreamReader {
public:
    TStreamReader(const TModuleBuffer& buf, std::size_t at) : buf_(buf), at_(at) {}
    // The limit is the size of the buffer, not the length of the file, so a stream that runs off a
    // short file goes on into the rest of the buffer.
    bool AtEnd() const { return at_ >= ModuleBufferSize; }
    uint8_t Peek() const { return buf_.At(at_); }
    // At the end this returns 0 without advancing, so parameter reads need no checks of their own.
    uint8_t Next() { return AtEnd() ? 0 : buf_.At(at_++); }
    uint16_t NextWord() {
        // The low byte is read in its own statement because the operands of | have no fixed order
        // of evaluation.
        const uint8_t lo = Next();
        return static_cast<uint16_t>(lo | (Next() << 8));
    }
    // Envelope periods are stored high byte first, unlike the other words of the format.
    uint16_t NextWordHighFirst() {
        const uint8_t hi = Next();
        return static_cast<uint16_t>((hi << 8) | Next());
    }

private:
    const TModuleBuffer& buf_;
    std::size_t at_;
};

struct TChannelDecoder {
    TStreamReader Stream;
    int Countdown = 1;
    int Skip = 1;
    uint8_t CurrentOrnament = 0;
};

// Maps the parameters of the group's last command byte into the record.
void ReadCommand(TStreamReader& s, uint8_t command, TChannelLine& c) {
    auto signedWord = [&s] { return static_cast<int16_t>(s.NextWord()); };
    switch (command) {
        case 0x01: {
            c.CommandDelay = s.Next();
            // The sign of the step selects the command and its size becomes the parameter: bytes
            // F0 FF are -16, which gives command 2 with parameter 16. A step of 0 counts as
            // command 1.
            const int step = signedWord();
            c.Command = step >= 0 ? 1 : 2;
            c.CommandParam = static_cast<uint8_t>(std::abs(step));
            break;
        }
        case 0x02: {
            c.CommandDelay = s.Next();
            s.NextWord();  // the note distance, which playback works out itself
            c.Command = 3;
            // The sign of the step is dropped here; the compiler finds it again from the distance
            // between the notes.
            c.CommandParam = static_cast<uint8_t>(std::abs(signedWord()));
            break;
        }
        case 0x03:
        case 0x04:
            c.Command = command == 0x03 ? 4 : 5;
            c.CommandParam = s.Next();
            break;
        case 0x05: {
            c.Command = 6;
            // Two bytes are packed into one parameter, 3 and 5 giving 0x35. The first is read in
            // its own statement to fix the order of the two reads.
            const uint8_t on = s.Next();
            c.CommandParam = static_cast<uint8_t>(on * 16 + s.Next());
            break;
        }
        case 0x08: {
            c.CommandDelay = s.Next();
            const int step = signedWord();
            c.Command = step >= 0 ? 9 : 10;
            c.CommandParam = static_cast<uint8_t>(std::abs(step));
            break;
        }
        case 0x09:
            c.Command = 11;
            c.CommandParam = s.Next();
            break;
        default: break;
    }
}

// Reads one event group into channel line `c` of line `line`.
void ReadGroup(TChannelDecoder& d, TChannelLine& c, TPatternLine& line, uint8_t& noise) {
    TStreamReader& s = d.Stream;
    uint8_t command = 0;
    // Tells the 0x40 case whether this group has already set an envelope.
    bool envelopeSet = false;
    auto setEnvelope = [&](uint8_t type) {
        c.EnvelopeType = type;
        envelopeSet = true;
    };
    while (!s.AtEnd()) {
        const uint8_t b = s.Next();
        if (b >= 0x50 && b <= 0xAF) {
            // 0x50 to 0xAF are the 96 notes 0 to 95.
            c.Note = static_cast<int8_t>(b - 0x50);
            break;
        }
        if (b == 0xC0) {
            c.Note = NoteRelease;
            break;
        }
        if (b == 0xD0) break;
        if (b == 0x01 || b == 0x02 || b == 0x03 || b == 0x04 || b == 0x05 || b == 0x08 || b == 0x09) {
            command = b;
        } else if (b == 0x10) {
            setEnvelope(EnvelopeOff);
            // In a channel line an envelope with ornament 0 means a change to ornament 0. The
            // stream keeps the running ornament here, so its number has to be written out or the
            // line would switch it off.
            c.Ornament = d.CurrentOrnament;
            // The sample number is stored doubled after this byte; 0x06 is sample 3.
            c.Sample = s.Next() / 2;
        } else if (b >= 0x11 && b <= 0x1F) {
            setEnvelope(b - 0x10);
            line.Envelope = s.NextWordHighFirst();
            c.Ornament = d.CurrentOrnament;
            c.Sample = s.Next() / 2;
        } else if (b >= 0x20 && b <= 0x3F) {
            // Noise belongs to the line, not the channel. It goes to the caller's variable, which
            // keeps it until another such byte arrives.
            noise = b - 0x20;
        } else if (b == 0x40) {
            c.Ornament = 0;
            d.CurrentOrnament = 0;
            // Ornament 0 also switches the envelope off, unless an envelope byte came earlier in
            // the group: 13 hi lo 04 40 keeps envelope 3. An envelope byte that comes later
            // overrides it as well.
            if (!envelopeSet) setEnvelope(EnvelopeOff);
        } else if (b >= 0x41 && b <= 0x4F) {
            c.Ornament = b - 0x40;
            d.CurrentOrnament = c.Ornament;
        } else if (b == 0xB0) {
            setEnvelope(EnvelopeOff);
            c.Ornament = d.CurrentOrnament;
        } else if (b == 0xB1) {
            d.Skip = s.Next();
            // A count byte of 0 stands for the longest pattern; otherwise Countdown would start
            // from 0 and the next line would read a group.
            if (d.Skip == 0) d.Skip = MaxPatternLength;
        } else if (b >= 0xB2 && b <= 0xBF) {
            setEnvelope(b - 0xB1);
            line.Envelope = s.NextWordHighFirst();
            c.Ornament = d.CurrentOrnament;
        } else if (b >= 0xC1 && b <= 0xCF) {
            c.Volume = b - 0xC0;
        } else if (b >= 0xD1 && b <= 0xEF) {
            c.Sample = b - 0xD0;
        } else if (b >= 0xF0) {
            setEnvelope(EnvelopeOff);
            c.Ornament = b - 0xF0;
            d.CurrentOrnament = c.Ornament;
            c.Sample = s.Next() / 2;
        }
        // Any other byte means nothing here and is passed over.
    }
    ReadCommand(s, command, c);
}

// Runs the three channel streams side by side, line by line, from the three pointers of the
// pattern's 6-byte table entry. The pattern ends when channel 0 is due for a group and finds a
// zero byte, or at MaxPatternLength.
void DecodePattern(const TModuleBuffer& buf, int filePattern, TPattern& p) {
    p = TPattern{};
    const std::size_t entry = buf.Word(PatternTableAt) + 6 * static_cast<std::size_t>(filePattern);
    std::array<TChannelDecoder, 3> ch = {
        TChannelDecoder{TStreamReader(buf, buf.Word(entry))},
        TChannelDecoder{TStreamReader(buf, buf.Word(entry + 2))},
        TChannelDecoder{TStreamReader(buf, buf.Word(entry + 4))},
    };
    // Starts at 0 in each pattern and is shared by the channels; the encoder's noise_ starts from
    // the same value.
    uint8_t noise = 0;
    for (int i = 0; i < MaxPatternLength; ++i) {
        TPatternLine& line = p.Items[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < 3; ++c) {
            TChannelDecoder& d = ch[c];
            // Lines inside a running skip keep the empty channel line they were created with.
            if (--d.Countdown > 0) continue;
            // Tested only when channel 0 is due, since a zero byte may be seen early while its
            // last group is still covering lines. The ends of the other two streams are not looked
            // at.
            if (c == 0 && d.Stream.Peek() == 0x00) {
                p.Length = i;
                return;
            }
            ReadGroup(d, line.Channel[c], line, noise);
            d.Countdown = d.Skip;
        }
        // Stored after the three channels, so a value set by the last of them still reaches this
        // line, and repeated on lines without a noise byte.
        line.Noise = noise;
    }
    p.Length = MaxPatternLength;
}

// The 3.6 guess: every position names a pattern from 24 on, and the
// pattern the second module would take in its place has plausible streams.
bool LooksLikeTurboSound36(const TModuleBuffer& buf) {
    const std::size_t table = buf.Word(PatternTableAt);
    bool any = false;
    for (std::size_t i = 0; i < MaxPositions; ++i) {
        const uint8_t b = buf.At(PositionsAt + i);
        if (b == PositionsEnd) break;
        const int d = b / 3;
        // Position byte 72 is pattern 24 with partner 23; byte 141 is 47 with partner 0. Byte 144
        // would give partner -1 and rejects the guess.
        const int partner = TurboSound36Count - 1 - d;
        if (d < TurboSound36FirstPattern || partner < 0) return false;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t at = buf.Word(table + 6 * static_cast<std::size_t>(partner) + 2 * c);
            // A plausible stream starts past the first 100 header bytes and has at least four more
            // bytes before the end of the file.
            if (at < 100 || at + 4 >= buf.Length) return false;
        }
        any = true;
    }
    // An empty position list proves nothing and counts as a single module.
    return any;
}

// Both chips of a pair change speed together: a set-speed command of one
// line is copied into the other module's line.
void ShareSpeedCommands(TPattern& first, TPattern& second) {
    // Searches from the last channel down, so the highest channel with a speed command supplies
    // the value.
    auto findSpeed = [](const TPatternLine& l) -> const TChannelLine* {
        for (int c = 2; c >= 0; --c)
            if (l.Channel[static_cast<std::size_t>(c)].Command == 11) return &l.Channel[static_cast<std::size_t>(c)];
        return nullptr;
    };
    // Takes the highest channel that has no command or, when allowed, a speed command to
    // overwrite. If the three are taken by other commands, nothing is copied.
    auto copyInto = [](TPatternLine& l, const TChannelLine& from, bool mayReplaceSpeed) {
        for (int c = 2; c >= 0; --c) {
            TChannelLine& to = l.Channel[static_cast<std::size_t>(c)];
            if (to.Command == 0 || (mayReplaceSpeed && to.Command == 11)) {
                to.Command = from.Command;
                to.CommandDelay = from.CommandDelay;
                to.CommandParam = from.CommandParam;
                return;
            }
        }
    };
    for (std::size_t i = 0; i < MaxPatternLength; ++i) {
        // When both lines set a speed, the second module's value wins and goes into the first.
        if (const TChannelLine* s = findSpeed(second.Items[i])) {
            const TChannelLine copy = *s;
            copyInto(first.Items[i], copy, true);
        } else if (const TChannelLine* f = findSpeed(first.Items[i])) {
            const TChannelLine copy = *f;
            copyInto(second.Items[i], copy, false);
        }
    }
}

// `number` is the slot in the module and `filePattern` the index in the file; they differ for the
// first module of a pair. A slot already filled is left alone, so repeated positions cost nothing
// and keep earlier edits such as shared speeds.
void DecodeOnce(const TModuleBuffer& buf, TModule& m, int number, int filePattern) {
    if (number < 0 || number > MaxPatternNumber || m.Patterns[number]) return;
    DecodePattern(buf, filePattern, m.Patterns[number].emplace());
}

}  // namespace

bool ReadPT3(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    const TCoreSettings settings = ctx.Options ? ctx.Options->Settings : TCoreSettings{};
    if (settings.DetectFeaturesLevel) m.FeaturesLevel = FeaturesLevelOf(buf);
    if (settings.DetectModuleHeader) m.NativeHeader = !StartsWith(buf, ProTrackerPrefix);
    m.Title = TextField(buf, TitleAt);
    m.Author = TextField(buf, AuthorAt);
    m.NoteTable = buf.At(NoteTableAt);
    m.Speed = buf.At(SpeedAt);
    m.Positions.Loop = buf.At(LoopAt);
    ReadOrnaments(buf, m);
    ReadSamples(buf, m);
    // DecodeOnce skips patterns that exist, so those that came with `m` must go first.
    for (int p = 0; p <= MaxPatternNumber; ++p) m.Patterns[p].reset();

    // A TurboSound file holds the second module's patterns from N - 1 down.
    int pairCount = -1;
    const uint8_t digit = buf.At(VersionDigitAt);
    if (buf.At(TurboSoundCountAt) != ' ' && digit >= '7' && digit <= '9') {
        pairCount = buf.At(TurboSoundCountAt);
    } else if (digit == '6' && LooksLikeTurboSound36(buf)) {
        TLoadQuestions* q = ctx.Options ? ctx.Options->Questions : nullptr;
        if (q && q->AskYesNo(PT3TurboSoundQuestion)) pairCount = TurboSound36Count;
    }

    std::optional<TModule> second;
    // Copied at this point so that the second module gets the texts, samples, ornaments and speed
    // already read, while its pattern list is still empty.
    if (pairCount >= 0) second = m;
    int count = 0;
    for (; count < MaxPositions; ++count) {
        const uint8_t b = buf.At(PositionsAt + static_cast<std::size_t>(count));
        if (b == PositionsEnd) break;
        const int d = b / 3;
        const std::size_t i = static_cast<std::size_t>(count);
        if (!second) {
            m.Positions.Value[i] = d;
            DecodeOnce(buf, m, d, d);
            continue;
        }
        // With N = 48, position byte 72 gives d = 24 and number 23. Both modules then play pattern
        // 23: the second decodes file pattern 23 into it, the first file pattern 24.
        const int number = pairCount - 1 - d;
        m.Positions.Value[i] = number;
        second->Positions.Value[i] = number;
        // The position keeps its number even when no pattern can be decoded for it. Both modules
        // fill the same slots together, so checking one is enough, and the dereferences below find
        // both patterns present.
        if (number < 0 || number > MaxPatternNumber || second->Patterns[number]) continue;
        DecodeOnce(buf, *second, number, number);
        DecodeOnce(buf, m, number, d);
        ShareSpeedCommands(*m.Patterns[number], *second->Patterns[number]);
    }
    m.Positions.Length = count;
    if (second) {
        second->Positions.Length = count;
        if (ctx.Second) *ctx.Second = std::move(second);
    }
    return true;
}

}  // namespace brisko
