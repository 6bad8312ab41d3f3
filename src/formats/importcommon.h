#pragma once
// What every importer of another tracker's compiled modules shares: a read
// cursor that never leaves the module buffer, the channel countdown model
// that turns three per-channel event streams into pattern lines, the
// numbering of positions into the module's 85 patterns, the tracking of which
// samples and ornaments the patterns use, and the instrument conversions that
// several formats have in common.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/readers.h"
#include "model/module.h"

namespace brisko::import {

inline constexpr int ModulePatternCount = MaxPatternNumber + 1;  // 85

// ---- bytes ---------------------------------------------------------------

// A read position in the module buffer. Past the end of the buffer it yields
// zeros and remembers the overrun, so a hostile offset can never read outside
// the buffer and every loop over it ends.
class TCursor {
public:
    TCursor(const TModuleBuffer& buf, std::size_t pos) : buf_(&buf), pos_(pos) {}
    uint8_t Byte() {
        if (pos_ >= ModuleBufferSize) {
            overrun_ = true;
            return 0;
        }
        return buf_->Bytes[pos_++];
    }
    uint16_t Word() {
        const uint8_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }
    uint8_t Peek() const { return buf_->At(pos_); }
    void Skip(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) Byte();
    }
    std::size_t Pos() const { return pos_; }
    bool Overrun() const { return overrun_ || pos_ >= ModuleBufferSize; }

private:
    const TModuleBuffer* buf_;
    std::size_t pos_;
    bool overrun_ = false;
};

inline int8_t SignedByte(uint8_t b) { return static_cast<int8_t>(b); }
// A 5-bit two's-complement value (16..31 are -16..-1).
inline int8_t Signed5(int v) { return static_cast<int8_t>((v & 0x10) ? (v & 0x1F) - 32 : (v & 0x1F)); }
// A 6-bit two's-complement value (32..63 are -32..-1).
inline int Signed6(int v) { return (v & 0x20) ? (v & 0x3F) - 64 : (v & 0x3F); }

// A note moved by a transposition, kept within 0..95.
int TransposedNote(int note, int transposition);

// A fixed-width text field of the module: bytes below 32 become blanks (a
// title is one line of text), trailing blanks are removed.
std::string TextField(const TModuleBuffer& buf, std::size_t offset, std::size_t length);
std::string TrimRight(std::string s);

// The defaults every importer starts from: no author, the Sound Tracker note
// table. Formats that store other values set them afterwards.
void ApplyImportDefaults(TModule& m);

// ---- the channel countdown model ------------------------------------------

// How an event group ended. Groups that have not ended yet report None.
enum class TGroupEnd : uint8_t { None, Note, Release, Empty };

// One event group being read into one channel cell of one line.
struct TGroup {
    TCursor& In;          // the channel's stream, for parameter bytes
    int Channel;          // 0..2
    int Line;             // line of the pattern
    TPatternLine& Row;
    TChannelLine& Cell;
    int& Skip;            // the channel's skip value; it carries over to later groups
};

// The format-specific half of pattern decoding. A decoder keeps whatever
// per-channel running state its format needs between groups and patterns.
class TChannelDecoder {
public:
    virtual ~TChannelDecoder() = default;
    // True when `code`, the first byte of a channel A group, ends the pattern.
    virtual bool EndsPattern(uint8_t code) const = 0;
    virtual void BeginPattern() {}
    // Before the groups of a line (every line).
    virtual void BeginLine(TPatternLine& /*row*/, int /*line*/) {}
    virtual void BeginGroup(TGroup&) {}
    // Applies one byte of a group; a byte that ends the group says how.
    virtual TGroupEnd Apply(TGroup& g, uint8_t code) = 0;
    virtual void EndGroup(TGroup&, TGroupEnd) {}
    // After the groups of all three channels of a line (every line, also
    // those where no channel read a group).
    virtual void EndLine(TPatternLine& /*row*/, int /*line*/) {}
};

// A table row of channel codes: First..Last handled by one member function.
template <class D>
struct TCode {
    uint8_t First;
    uint8_t Last;
    TGroupEnd (D::*Apply)(TGroup&, uint8_t code);
};

// Runs the row of `table` that holds `code`; a code in no row has no effect.
template <class D, std::size_t N>
TGroupEnd ApplyCode(D& decoder, const TCode<D> (&table)[N], TGroup& g, uint8_t code) {
    for (const TCode<D>& c : table)
        if (code >= c.First && code <= c.Last) return (decoder.*c.Apply)(g, code);
    return TGroupEnd::None;
}

// The handlers that the code tables of several formats share.
class TTableDecoder : public TChannelDecoder {
protected:
    // The code is the note.
    TGroupEnd Note(TGroup& g, uint8_t code) {
        g.Cell.Note = static_cast<int8_t>(code);
        return TGroupEnd::Note;
    }
    // Codes 60..6F: samples 1..16.
    TGroupEnd Sample(TGroup& g, uint8_t code) {
        g.Cell.Sample = static_cast<uint8_t>(code - 0x5F);
        return TGroupEnd::None;
    }
    TGroupEnd Release(TGroup& g, uint8_t) {
        g.Cell.Note = NoteRelease;
        return TGroupEnd::Release;
    }
    TGroupEnd Empty(TGroup&, uint8_t) { return TGroupEnd::Empty; }
};

class TInstrumentUse;

// Decodes one pattern from the three channel streams starting at `starts`.
// Each channel has a line countdown starting at 0; on each line it is
// decremented (A, B, C) and when it goes below 0 the channel's next group is
// read into that line and the countdown is set to the skip value. The length
// is the number of lines before channel A's group starts with the end marker,
// or 256; formats that store the length pass it as `length` (1..256), and
// then no end marker is looked for. A stream that runs off the end of the
// buffer falls silent.
TPattern DecodePattern(const TModuleBuffer& buf, const std::array<std::size_t, 3>& starts,
                       TChannelDecoder& decoder, TInstrumentUse* use = nullptr, int length = 0);

// ---- positions and patterns ------------------------------------------------

enum class TPatternNumbering {
    // Each distinct key becomes a pattern, numbered 0, 1, 2 ... in the order
    // of first appearance (a key is e.g. a pattern and its transposition).
    ByFirstUse,
    // Keys are the format's own pattern numbers and stay so when all are
    // 0..84; otherwise they are numbered by first appearance.
    KeepWhenPossible,
};

// The module pattern number of every position; nullopt with `error` set when
// the keys need more than the 85 patterns a module holds. `what` names the
// keys in the message ("patterns", "pattern and transposition pairs").
std::optional<std::vector<int>> NumberPatterns(std::span<const uint64_t> keys, TPatternNumbering mode,
                                               std::string_view what, std::string& error);

// Fills the position list from the keys of its positions and decodes each
// pattern once, the first time a position names it: decode(number, key)
// stores pattern `number`, or returns false to stop decoding (the module
// check then reports the patterns that are missing). False with ctx.Error
// set when the module cannot hold the positions or patterns.
bool ReadPositions(TModule& m, std::span<const uint64_t> keys, TPatternNumbering mode,
                   std::string_view what, TReadContext& ctx,
                   const std::function<bool(int number, uint64_t key)>& decode);

// Sets the loop position, cut to the last position (0 without positions):
// the player jumps there, so it must name a position that exists.
void SetLoopPosition(TModule& m, int loop);

// ---- samples and ornaments -------------------------------------------------

// Follows the channels' current sample and ornament through the decoded
// lines (in decoding order, with the interpreter's rules) to learn which
// samples and ornaments the patterns use and which sample first played with
// each ornament.
class TInstrumentUse {
public:
    void Observe(int channel, const TChannelLine& cell);
    bool SampleUsed(int n) const { return n >= 0 && n <= PreviewSample && samples_[static_cast<std::size_t>(n)]; }
    bool OrnamentUsed(int n) const { return n >= 0 && n <= PreviewOrnament && ornaments_[static_cast<std::size_t>(n)]; }
    // The sample of the first note played with ornament n, 0 when none.
    int SampleWithOrnament(int n) const;

private:
    std::array<uint8_t, 3> curSample_{1, 1, 1};
    std::array<uint8_t, 3> curOrnament_{};
    std::bitset<PreviewSample + 1> samples_;
    std::bitset<PreviewOrnament + 1> ornaments_;
    std::array<uint8_t, PreviewOrnament + 1> firstSample_{};
};

// Numbers a format's own sample or ornament numbers by first use: the first
// one seen becomes `first`, the next new one first + 1, and so on.
class TFirstUseNumbers {
public:
    TFirstUseNumbers(int first, int limit) : first_(first), limit_(limit) {}
    // The new number of `source`; 0 when more than `limit` would be needed.
    int Number(int source);
    bool Overflowed() const { return overflowed_; }
    // Source numbers in the order of their new numbers.
    const std::vector<int>& Sources() const { return sources_; }

private:
    int first_;
    int limit_;
    bool overflowed_ = false;
    std::vector<int> sources_;
};

// The tick layout of Pro Tracker 1, Sound Tracker and Flash Tracker samples:
// byte 0 amplitude and tone shift bits 8-11, byte 1 noise, sign and mixer
// bits, byte 2 tone shift bits 0-7. These samples carry no envelope flag.
TSampleTick DecodeProTracker1Tick(uint8_t b0, uint8_t b1, uint8_t b2);

// The Sound Tracker repeat: a 32-tick sample (or ornament) plays once, then
// repeats from r for rl + 1 ticks. With r != 0 the loop is r and the end
// r + rl + 1 (both within the 32 ticks); a loop that ends before tick 32 is
// moved behind it: the ticks from 32 on copy the loop. With r = 0 a sample
// ends in silence (tick 32 empty, loop 32) and an ornament repeats whole.
void ApplySoundTrackerRepeat(TSample& s, int r, int rl);
void ApplySoundTrackerRepeat(TOrnament& o, int r, int rl);

// One step of an ornament stored as increments (or, for some formats, a mix
// of increments and absolute values).
struct TOrnamentStep {
    int Value = 0;
    bool Relative = true;
};

// Absolute note offsets from steps whose loop starts at `loop`. A loop whose
// running value drifts on each pass is unrolled: its steps are read again
// until the value at the loop start comes back, until 255 steps, or until
// the value would leave -limit..limit; the loop then repeats the last pass.
TOrnament UnrollOrnament(std::span<const TOrnamentStep> steps, int loop, int limit);

// `orns[i]` is ornament i + 1, at most 16 of them, as a format that numbers
// by first use reads them. Makes room for the module's 15: the first
// ornament that is a single step of 0 goes (its uses become ornament 0 and
// later numbers move down by one), or else the 16th goes and its uses become
// 0. Then stores the ornaments into the module. Uses of ornament 0 are meant
// with an envelope type on the line (as the formats that need this write).
void StoreOrnamentsDroppingSpare(TModule& m, std::vector<TOrnament> orns);

// Stores the instruments a module uses, read in full beforehand: sample i + 1
// is samples[sampleSources[i]], and the ornaments go through
// StoreOrnamentsDroppingSpare in the order of ornamentSources.
void StoreUsedInstruments(TModule& m, const std::vector<TSample>& samples, const std::vector<int>& sampleSources,
                          const std::vector<TOrnament>& ornaments, const std::vector<int>& ornamentSources);

// A volume slide turned into volume values line by line: on every line after
// the one that starts it, the accumulator grows by the speed and the volume
// moves one step (up for a positive value) for each |value| in it, within
// 0..15; the remainder stays for the next line.
class TVolumeSlide {
public:
    void Start(int value) {
        value_ = value;
        accumulator_ = 0;
    }
    void Stop() { value_ = 0; }
    bool Active() const { return value_ != 0; }
    int Step(int volume, int speed);

private:
    int value_ = 0;
    int accumulator_ = 0;
};

}  // namespace brisko::import
