// Compiling a module into Pro Tracker 3 bytes.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "formats/pt3.h"
#include "model/notetables.h"

namespace brisko {
namespace {

// Both texts are exactly 30 characters, the space before the title. The digit at offset 13 is the
// one WriteHeader replaces; the native text has a letter there, so the reader does not take it for
// a TurboSound version.
constexpr std::string_view ProTrackerHeader = "ProTracker 3.6 compilation of ";
constexpr std::string_view NativeHeaderText = "Brisko Tracker II 1.0 module: ";
constexpr std::size_t VersionDigitAt = 13;
constexpr std::size_t HeaderSize = 201;
constexpr std::size_t SampleTableAt = 105;
constexpr std::size_t OrnamentTableAt = 169;

// Where the layout must end (offsets after the last byte).
constexpr std::size_t StreamLimit = 0xFFFD;
// Leaves six bytes below 0x10000, the size of a one-tick sample: loop, length and four bytes of
// tick.
constexpr std::size_t SampleStartLimit = 65530;
// Leaves three bytes, the size of a one-step ornament, so 0xFFFD + 3 is exactly the module limit.
constexpr std::size_t OrnamentStartLimit = 0xFFFD;
constexpr std::size_t ModuleLimit = 0x10000;

constexpr uint8_t EnvelopeOff = 15;

// The stream of a pattern that does not exist: 64 empty lines.
const std::vector<uint8_t> MissingPatternStream = {0xB1, 0x40, 0xD0, 0x00};

// A used sample number without a sample: one silent tick.
constexpr std::array<uint8_t, 6> SilentSample = {0x00, 0x01, 0x01, 0x90, 0x00, 0x00};
// Loop 0, length 1 and a single step of 0.
constexpr std::array<uint8_t, 3> EmptyOrnament = {0x00, 0x01, 0x00};

// What the stream has told the player about the envelope so far. Unknown holds at the start of a
// pattern and makes the first "off" get written even though it may be redundant.
enum class TEnvelopeState { Unknown, On, Off };

// A channel line with every field in the range PT3 can hold; values out of
// range count as absent.
TChannelLine Writable(const TChannelLine& c) {
    TChannelLine w = c;
    if (w.Note != NoteRelease && (w.Note < 0 || w.Note >= NoteCount)) w.Note = NoNote;
    if (w.Sample > MaxSampleNumber) w.Sample = 0;
    if (w.Ornament > MaxOrnamentNumber) w.Ornament = 0;
    if (w.Volume > 15) w.Volume = 0;
    if (w.EnvelopeType > 15) w.EnvelopeType = 0;
    return w;
}

// The noise byte has room for five bits (0x20 to 0x3F), so 33 is written as 1.
uint8_t WritableNoise(const TPatternLine& l) { return l.Noise & 0x1F; }

// Relies on NoNote and NoteRelease being negative.
bool HasNote(const TChannelLine& c) { return c.Note >= 0; }

// Tone slide bookkeeping of one channel: it carries across patterns so that a
// portamento without a note knows the distance still to go.
struct TSlideState {
    int Delay = 0;  // negative: a portamento
    int Countdown = 0;
    int Step = 0;
    // The distance from the present pitch back to the target note, in period units. A glide of +5
    // leaves -5 here, and a portamento adds the distance between its notes.
    int Accumulated = 0;
};

struct TChannelCarry {
    TSlideState Slide;
    int LastNote = 0;
};

// Filled while the streams are encoded and read afterwards to decide which samples and ornaments
// go into the file.
struct TUsage {
    std::array<bool, MaxSampleNumber + 1> Samples{};
    std::array<bool, MaxOrnamentNumber + 1> Ornaments{};
};

// Encodes one channel of one pattern and is then used up. Its own cur... fields start fresh, so a
// stream does not rely on what an earlier pattern set; slide state and the last note live in
// `carry`, which the caller hands from pattern to pattern.
class TChannelEncoder {
public:
    TChannelEncoder(const TModule& m, const TPattern& p, int channel, TChannelCarry& carry, TUsage& used)
        : m_(m), p_(p), ch_(static_cast<std::size_t>(channel)), carry_(carry), used_(used) {}

    std::vector<uint8_t> Encode() {
        // A pattern of length 0 or less is written with one line, since a stream cannot open with
        // its end mark.
        const int length = std::clamp(p_.Length, 1, MaxPatternLength);
        int i = 0;
        while (i < length) i += EncodeGroup(i, length);
        // The end mark. DecodePattern looks for it on channel 0, but each stream gets one.
        out_.push_back(0x00);
        return std::move(out_);
    }

private:
    TChannelLine Line(int i) const { return Writable(p_.Items[static_cast<std::size_t>(i)].Channel[ch_]); }
    void Put(int b) { out_.push_back(static_cast<uint8_t>(b)); }
    void PutPeriod(uint16_t period) {
        Put(period >> 8);
        Put(period & 0xFF);
    }
    bool IsChannelB() const { return ch_ == 1; }

    // Encodes the group of line i and returns the number of lines it fills.
    int EncodeGroup(int i, int length) {
        const TPatternLine& line = p_.Items[static_cast<std::size_t>(i)];
        const TChannelLine c = Line(i);
        const bool note = HasNote(c);
        const bool release = c.Note == NoteRelease;
        const int env = c.EnvelopeType;

        // An envelope on the line makes its ornament count even when it is 0: envelope 3 with
        // ornament 0 after ornament 5 is a change to 0. A nonzero ornament already running is
        // written again if the line has no note.
        bool ornamentChange =
            (env != 0 || c.Ornament != 0) && (c.Ornament != curOrnament_ || (curOrnament_ != 0 && !note));
        if (ornamentChange) used_.Ornaments[c.Ornament] = true;
        // A sample number counts only beside a note or release; on other lines it is dropped, and
        // CountLines ignores it too.
        bool sampleChange = (note || release) && c.Sample != 0 && c.Sample != curSample_;
        if (sampleChange) {
            used_.Samples[c.Sample] = true;
            curSample_ = c.Sample;
        }
        // The combined forms below clear ornamentChange once they have written it, but the
        // envelope and curOrnament_ steps still need to know.
        const bool hadOrnamentChange = ornamentChange;

        // Combined forms. Envelope 3, sample 2 and ornament 5 become 13 hi lo 04 45; with the
        // envelope going off they become F5 04 instead of the three bytes D2 45 B0.
        if (sampleChange && ornamentChange && env != 0) {
            if (env != EnvelopeOff) {
                Put(0x10 + env);
                PutPeriod(line.Envelope);
                Put(c.Sample * 2);
                // Has to follow the envelope byte: ornament 0 is 0x40, which the reader takes as
                // "envelope off" unless the group has already set one.
                Put(0x40 + c.Ornament);
                sampleChange = ornamentChange = false;
            } else if (envState_ != TEnvelopeState::Off) {
                Put(0xF0 + c.Ornament);
                Put(c.Sample * 2);
                sampleChange = ornamentChange = false;
            }
        }
        if (sampleChange) Put(0xD0 + c.Sample);
        if (ornamentChange) {
            // 0x40 is reached only when the line also sets an envelope, because ornament 0 without
            // one is no change. The envelope comes after it and so overrides the "off" that 0x40
            // implies.
            Put(0x40 + c.Ornament);
            PutEnvelope(env, line.Envelope);
        }
        if (!hadOrnamentChange && env != 0) PutEnvelope(env, line.Envelope);
        if (hadOrnamentChange) curOrnament_ = c.Ornament;
        // Updated after the calls of PutEnvelope, which compare against the earlier state.
        if (env != 0) envState_ = env == EnvelopeOff ? TEnvelopeState::Off : TEnvelopeState::On;

        // Volume 0 means no change, so a line cannot ask for silence this way.
        if (c.Volume != 0 && c.Volume != curVolume_) {
            Put(0xC0 + c.Volume);
            curVolume_ = c.Volume;
        }
        // One channel is enough to carry the noise of the line, and channel B does it. CountLines
        // ends its groups where the noise changes, so no change falls inside a skip.
        if (IsChannelB() && WritableNoise(line) != noise_) {
            noise_ = WritableNoise(line);
            Put(0x20 + noise_);
        }

        const int command = PutCommand(c, note, release);
        // A release or a plain note ends a running slide. This comes after PutCommand, which for a
        // portamento still needs the distance left over from before.
        if (release || (note && c.Command != 1 && c.Command != 2 && c.Command != 3)) {
            distance_ = 0;
            carry_.Slide.Delay = 0;
            carry_.Slide.Accumulated = 0;
        }

        const int count = CountLines(i, length);
        // Every stream opens with its skip count: the reader starts at 1.
        if (count != curSkip_) {
            // A count of 256 is stored as 0, which the reader takes as the longest pattern.
            Put(0xB1);
            Put(count & 0xFF);
            curSkip_ = count;
        }

        if (release) {
            Put(0xC0);
        } else if (!note) {
            Put(0xD0);
        } else {
            Put(0x50 + c.Note);
            // Set after PutCommand has used the previous note as the start of a portamento.
            carry_.LastNote = c.Note;
        }
        PutParameters(command, c);
        return count;
    }

    // Writes real envelopes each time, even when unchanged, with the period high byte first. "Off"
    // is written only if the stream is not known to be off already, and type 0 writes nothing.
    void PutEnvelope(int env, uint16_t period) {
        if (env >= 1 && env < EnvelopeOff) {
            Put(0xB1 + env);
            PutPeriod(period);
        } else if (env == EnvelopeOff && envState_ != TEnvelopeState::Off) {
            Put(0xB0);
        }
    }

    int Period(int note) const { return NoteToPeriod(m_.NoteTable, std::clamp(note, 0, NoteCount - 1)); }

    // Writes the command byte; returns the command whose parameters follow
    // the line byte (0 for none).
    int PutCommand(const TChannelLine& c, bool note, bool release) {
        TSlideState& slide = carry_.Slide;
        switch (c.Command) {
            case 1:
            case 2:
                Put(0x01);
                // Delay 0 means no slide is tracked; AdvanceSlide then leaves the distance as it
                // is.
                slide.Delay = slide.Countdown = c.CommandDelay;
                slide.Step = c.Command == 1 ? c.CommandParam : -c.CommandParam;
                return c.Command;
            case 3:
                // A portamento without a note goes on toward the last note, which only feature
                // levels above 0 get; with a release it is dropped at each level.
                if (!note && (release || m_.FeaturesLevel <= 0)) return 0;
                Put(0x02);
                slide.Delay = -c.CommandDelay;
                slide.Countdown = c.CommandDelay;
                // If the last note has period 400 and the new one 300, the distance is -100 plus
                // what an earlier slide left over, and the step takes the same sign. Without a
                // note just the leftover counts.
                distance_ = slide.Accumulated + (note ? Period(c.Note) - Period(carry_.LastNote) : 0);
                slide.Step = distance_ < 0 ? -c.CommandParam : c.CommandParam;
                slide.Accumulated = distance_;
                return 3;
            case 4: Put(0x03); return 4;
            case 5: Put(0x04); return 5;
            case 6: Put(0x05); return 6;
            case 9:
            case 10: Put(0x08); return c.Command;
            case 11:
                // Speed 0 writes nothing, and CountLines treats such a line as empty to match.
                if (c.CommandParam == 0) return 0;
                Put(0x09);
                return 11;
            default: return 0;
        }
    }

    void PutParameters(int command, const TChannelLine& c) {
        const int p = c.CommandParam;
        switch (command) {
            case 1:
            case 9:
                Put(c.CommandDelay);
                Put(p);
                Put(0x00);
                break;
            case 2:
            case 10:
                Put(c.CommandDelay);
                // Low byte first in two's complement: parameter 16 becomes F0 FF, which reads back
                // as -16.
                Put(-p & 0xFF);
                Put(0xFF);
                break;
            case 3: {
                Put(c.CommandDelay);
                // The distance is stored without its sign, low byte first; the sign shows in the
                // step that follows.
                const int d = std::abs(distance_);
                Put(d & 0xFF);
                Put((d >> 8) & 0xFF);
                if (distance_ >= 0) {
                    Put(p);
                    Put(0x00);
                } else {
                    Put(-p & 0xFF);
                    Put(0xFF);
                }
                break;
            }
            case 4:
            case 5:
            case 11: Put(p); break;
            case 6:
                // Parameter 0x35 is split into the bytes 3 and 5, which ReadCommand joins again.
                Put(p / 16);
                Put(p % 16);
                break;
            default: break;
        }
    }

    // A running slide advances once per line the group fills.
    void AdvanceSlide() {
        TSlideState& s = carry_.Slide;
        if (s.Delay == 0) return;
        // With delay 2 the first call just counts down and the second makes a step.
        if (--s.Countdown > 0) return;
        s.Countdown = std::abs(s.Delay);
        s.Accumulated -= s.Step;
        // Distance 25 with step 10 goes 15, 5, -5 and is then reached. Only a portamento stops
        // here; a glide keeps moving until a note, release or new command ends it.
        const bool reached = (s.Step < 0 && s.Accumulated >= 0) || (s.Step > 0 && s.Accumulated < 1);
        if (s.Delay < 0 && reached) {
            s.Delay = 0;
            s.Accumulated = 0;
        }
    }

    // Line i and the following lines that hold nothing this channel must write.
    int CountLines(int i, int length) {
        const uint8_t noise = WritableNoise(p_.Items[static_cast<std::size_t>(i)]);
        int count = 1;
        // Line i itself counts as one line of the slide, and each line added below makes one more
        // call.
        AdvanceSlide();
        for (int j = i + 1; j < length; ++j) {
            const TChannelLine c = Line(j);
            if (c.Note != NoNote) break;
            // A command ends the run even when PutCommand would write nothing for it, apart from
            // speed 0; that costs a spare empty group but loses nothing.
            if (c.Command != 0 && !(c.Command == 11 && c.CommandParam == 0)) break;
            if (c.Volume != 0 || c.Ornament != 0) break;
            // Switching off an envelope that is already off needs no bytes, provided ornament 0 is
            // running. With another ornament the line would mean a change to 0 and must get its
            // own group.
            const bool silentEnvelope =
                c.EnvelopeType == EnvelopeOff && envState_ == TEnvelopeState::Off && curOrnament_ == 0;
            if (c.EnvelopeType != 0 && !silentEnvelope) break;
            if (IsChannelB() && WritableNoise(p_.Items[static_cast<std::size_t>(j)]) != noise) break;
            ++count;
            AdvanceSlide();
        }
        return count;
    }

    const TModule& m_;
    const TPattern& p_;
    std::size_t ch_;
    TChannelCarry& carry_;
    TUsage& used_;
    std::vector<uint8_t> out_;

    // -1 matches no real value, so the first ornament, volume, skip count or sample of a stream is
    // written out.
    int curSample_ = -1;
    int curOrnament_ = -1;
    TEnvelopeState envState_ = TEnvelopeState::Unknown;
    int curVolume_ = -1;
    int curSkip_ = -1;  // none yet
    // The reader starts each pattern with noise 0, so 0 needs no byte until it changes.
    uint8_t noise_ = 0;
    int distance_ = 0;
};

// Cuts text longer than the field and pads shorter text with blanks. The bytes must already exist
// in `out`.
void PutText(std::vector<uint8_t>& out, std::size_t at, std::string_view text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// Low byte first; bits above 16 are lost, so callers check offsets before they store them.
void PutWord(std::vector<uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void WriteHeader(const TModule& m, std::vector<uint8_t>& out) {
    // The native text reads back as level 1, so other levels fall back to the ProTracker text,
    // where the digit tells them apart: 5 for level 0, 6 for 1 and 7 for 2.
    std::string header(m.NativeHeader && m.FeaturesLevel == 1 ? NativeHeaderText : ProTrackerHeader);
    if (header == ProTrackerHeader) {
        if (m.FeaturesLevel == 0) header[VersionDigitAt] = '5';
        if (m.FeaturesLevel == 2) header[VersionDigitAt] = '7';
    }
    PutText(out, 0, header, 30);
    PutText(out, 30, m.Title, 32);
    PutText(out, 62, " by ", 4);
    // One wider than the 32 characters the reader takes, so that an author's name of up to 32
    // leaves a blank at offset 98, the reader's sign for a single module.
    PutText(out, 66, m.Author, 33);
    out[99] = m.NoteTable;
    out[100] = m.Speed;
    out[101] = static_cast<uint8_t>(m.Positions.Length & 0xFF);
    out[102] = static_cast<uint8_t>(m.Positions.Loop & 0xFF);
}

// Sample 1 is where every channel starts: a note without a sample number
// before any sample change plays it, so it must be in the file.
bool StartsOnSampleOne(const TModule& m) {
    std::array<bool, 3> seen{};
    for (int pos = 0; pos < m.Positions.Length; ++pos) {
        const TPattern* p = m.Patterns.find(m.Positions.Value[static_cast<std::size_t>(pos)]);
        if (!p) continue;
        const int length = std::clamp(p->Length, 1, MaxPatternLength);
        for (int i = 0; i < length; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                if (seen[c]) continue;
                const TChannelLine l = Writable(p->Items[static_cast<std::size_t>(i)].Channel[c]);
                if (l.Note == NoNote) continue;
                seen[c] = true;
                if (l.Sample == 0) return true;
            }
        }
        if (seen[0] && seen[1] && seen[2]) break;
    }
    return false;
}

void PutSampleTicks(const TSample& s, std::vector<uint8_t>& out) {
    // At least one tick is written, taken from Items[0] when the length is 0.
    const int length = std::clamp<int>(s.Length, 1, MaxSampleLength);
    out.push_back(s.Loop);
    out.push_back(static_cast<uint8_t>(length));
    for (int t = 0; t < length; ++t) {
        const TSampleTick& k = s.Items[static_cast<std::size_t>(t)];
        // The inverse of DecodeTick: envelope, tone and noise are stored as "off" bits. A shift of
        // -1 is masked to 0x1F and stored as 0x3E.
        out.push_back(static_cast<uint8_t>((k.EnvelopeEnabled ? 0 : 0x01) | ((k.EnvNoiseShift & 0x1F) << 1) |
                                           (k.AmplitudeSlideUp ? 0x40 : 0) | (k.AmplitudeSliding ? 0x80 : 0)));
        out.push_back(static_cast<uint8_t>((k.Amplitude & 0x0F) | (k.MixerTone ? 0 : 0x10) |
                                           (k.EnvNoiseAccumulation ? 0x20 : 0) | (k.ToneAccumulation ? 0x40 : 0) |
                                           (k.MixerNoise ? 0 : 0x80)));
        const uint16_t shift = static_cast<uint16_t>(k.ToneShift);
        out.push_back(static_cast<uint8_t>(shift & 0xFF));
        out.push_back(static_cast<uint8_t>(shift >> 8));
    }
}

// Lays a module out in the order of the format: header, positions, pattern
// table, channel streams, samples, ornaments. Each step is false when the
// module does not fit.
class TCompiler {
public:
    explicit TCompiler(const TModule& m) : m_(m), positions_(std::clamp(m.Positions.Length, 0, MaxPositions)) {}

    // Must pass before the other steps, which use the pattern numbers as array indexes without a
    // check. Numbers without a pattern behind them are accepted and written as empty ones.
    bool ValidPositions() const {
        for (int i = 0; i < positions_; ++i)
            if (PatternAt(i) < 0 || PatternAt(i) > MaxPatternNumber) return false;
        return true;
    }

    void PutHeaderAndPositions() {
        // Zeros matter: a sample or ornament pointer that is never filled in stays 0, which the
        // reader takes as absent.
        out_.assign(HeaderSize, 0);
        WriteHeader(m_, out_);
        // Used patterns keep their order and are numbered without gaps.
        renumbered_.fill(-1);
        // Marks the used numbers with 0; the next loop turns the marks into 0, 1, 2 and so on.
        // Positions 5, 2, 5 make pattern 2 number 0 and pattern 5 number 1, stored as 3, 0, 3.
        for (int i = 0; i < positions_; ++i) renumbered_[Index(PatternAt(i))] = 0;
        for (int& n : renumbered_)
            if (n == 0) n = used_++;
        for (int i = 0; i < positions_; ++i) out_.push_back(static_cast<uint8_t>(renumbered_[Index(PatternAt(i))] * 3));
        out_.push_back(0xFF);
        patternTable_ = out_.size();
        PutWord(out_, 103, patternTable_);
        // Reserves three words per used pattern, which PutStreams fills in later.
        out_.resize(patternTable_ + 6 * Index(used_), 0);
    }

    // Patterns in the order of their first position; a stream equal to one
    // already written points at that one.
    bool PutStreams() {
        std::array<TChannelCarry, 3> carry{};
        std::vector<std::pair<std::vector<uint8_t>, std::size_t>> streams;
        std::array<bool, MaxPatternNumber + 1> encoded{};
        for (int i = 0; i < positions_; ++i) {
            const int n = PatternAt(i);
            // A pattern is encoded once, with the slide state of its first appearance, even if
            // later positions reach it with another.
            if (encoded[Index(n)]) continue;
            encoded[Index(n)] = true;
            const TPattern* p = m_.Patterns.find(n);
            for (std::size_t c = 0; c < 3; ++c) {
                std::vector<uint8_t> s =
                    p ? TChannelEncoder(m_, *p, static_cast<int>(c), carry[c], usage_).Encode() : MissingPatternStream;
                // 0 can mean "not found" because the header occupies that offset.
                std::size_t at = 0;
                for (const auto& [bytes, offset] : streams)
                    if (bytes == s) {
                        at = offset;
                        break;
                    }
                if (at == 0) {
                    at = out_.size();
                    // Checked before the bytes go in, so an offset stored in the table fits its
                    // word.
                    if (at + s.size() > StreamLimit) return false;
                    out_.insert(out_.end(), s.begin(), s.end());
                    streams.emplace_back(std::move(s), at);
                }
                PutWord(out_, patternTable_ + 6 * Index(renumbered_[Index(n)]) + 2 * c, at);
            }
        }
        return true;
    }

    bool PutSamples() {
        // Has to run after PutStreams, which fills usage_. A module without sample 1 gets no entry
        // for it here; one that its streams name still gets the silent tick.
        if (m_.Samples.find(1) && StartsOnSampleOne(m_)) usage_.Samples[1] = true;
        for (int n = 1; n <= MaxSampleNumber; ++n) {
            if (!usage_.Samples[Index(n)]) continue;
            const std::size_t at = out_.size();
            if (at > SampleStartLimit) return false;
            PutWord(out_, SampleTableAt + 2 * Index(n), at);
            if (const TSample* s = m_.Samples.find(n))
                PutSampleTicks(*s, out_);
            else
                out_.insert(out_.end(), SilentSample.begin(), SilentSample.end());
            if (out_.size() > StreamLimit) return false;
        }
        return true;
    }

    // Ornament 0 always, then the used ones.
    bool PutOrnaments() {
        // Written without data of its own, so ornament 0 is a single step of 0 whatever the module
        // holds.
        if (!PutOrnament(0, nullptr)) return false;
        for (int n = 1; n <= MaxOrnamentNumber; ++n)
            if (usage_.Ornaments[Index(n)] && !PutOrnament(n, m_.Ornaments.find(n))) return false;
        return true;
    }

    // Empties the compiler, so it is the last call.
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    static std::size_t Index(int n) { return static_cast<std::size_t>(n); }
    int PatternAt(int position) const { return m_.Positions.Value[Index(position)]; }

    bool PutOrnament(int n, const TOrnament* o) {
        const std::size_t at = out_.size();
        if (at > OrnamentStartLimit) return false;
        PutWord(out_, OrnamentTableAt + 2 * Index(n), at);
        if (o) {
            const int length = std::clamp(o->Length, 1, MaxOrnamentLength);
            out_.push_back(static_cast<uint8_t>(o->Loop));
            out_.push_back(static_cast<uint8_t>(length));
            for (int k = 0; k < length; ++k) out_.push_back(static_cast<uint8_t>(o->Items[Index(k)]));
        } else {
            out_.insert(out_.end(), EmptyOrnament.begin(), EmptyOrnament.end());
        }
        // The end may be exactly 0x10000, as no later block needs an offset there.
        return out_.size() <= ModuleLimit;
    }

    const TModule& m_;
    const int positions_;
    std::vector<uint8_t> out_;
    // New number of each pattern, -1 for those no position uses.
    std::array<int, MaxPatternNumber + 1> renumbered_{};
    int used_ = 0;
    std::size_t patternTable_ = 0;
    TUsage usage_;
};

}  // namespace

TPT3Compiled CompilePT3(const TModule& m) {
    TCompiler c(m);
    if (!c.ValidPositions()) return {false, {}, "A position names no pattern."};
    c.PutHeaderAndPositions();
    // The order is fixed: streams record which samples and ornaments are used, and the blocks are
    // laid end to end. The first step that does not fit stops the rest.
    if (!c.PutStreams() || !c.PutSamples() || !c.PutOrnaments()) return {false, {}, std::string(PT3SizeLimitMessage)};
    return {true, c.Take(), {}};
}

// Tag and length of each module, 4 + 2 bytes twice, then the four closing characters make the 16
// bytes. Lengths are low byte first; tags are cut or padded to four characters.
std::vector<uint8_t> TurboSoundFooter(std::string_view firstTag, uint16_t firstLength, std::string_view secondTag,
                                      uint16_t secondLength) {
    std::vector<uint8_t> f(16, 0);
    PutText(f, 0, firstTag, 4);
    PutWord(f, 4, firstLength);
    PutText(f, 6, secondTag, 4);
    PutWord(f, 10, secondLength);
    PutText(f, 12, "02TS", 4);
    return f;
}

}  // namespace brisko
