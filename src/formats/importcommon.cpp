/*
 * Turns the pieces of compiled tracker modules into the module model. ReadPositions numbers the
 * patterns, fills the position list and calls back once for each pattern to decode; such a
 * callback can use DecodePattern, which drives a format's TChannelDecoder over three byte streams
 * and reports finished lines to TInstrumentUse. What that object learned tells a reader which
 * samples and ornaments to load. The rest converts instruments: tick layouts, Sound Tracker
 * repeats, incremental ornaments, and the squeeze into the ornament numbers a module has.
 */
#include "formats/importcommon.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace brisko::import {

int TransposedNote(int note, int transposition) {
    return std::clamp(note + transposition, 0, NoteCount - 1);
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string TextField(const TModuleBuffer& buf, std::size_t offset, std::size_t length) {
    std::string s;
    s.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t b = buf.At(offset + i);
        s.push_back(b < 32 ? ' ' : static_cast<char>(b));
    }
    return TrimRight(std::move(s));
}

void ApplyImportDefaults(TModule& m) {
    m.Author.clear();
    m.NoteTable = 1;
}

// ---- the channel countdown model ------------------------------------------

TPattern DecodePattern(const TModuleBuffer& buf, const std::array<std::size_t, 3>& starts,
                       TChannelDecoder& decoder, TInstrumentUse* use, int length) {
    // One channel's state within this pattern. Skip starts at 0 here, while anything the decoder
    // keeps itself lives on from pattern to pattern.
    struct TStream {
        TCursor In;
        int Countdown = 0;
        int Skip = 0;
        bool Silent = false;  // ran off the end of the buffer
    };
    std::array<TStream, 3> streams{TStream{TCursor(buf, starts[0])}, TStream{TCursor(buf, starts[1])},
                                   TStream{TCursor(buf, starts[2])}};
    const bool stored = length > 0;
    TPattern pat;
    pat.Length = stored ? std::min(length, MaxPatternLength) : MaxPatternLength;
    decoder.BeginPattern();
    for (int line = 0; line < pat.Length; ++line) {
        TPatternLine& row = pat.Items[static_cast<std::size_t>(line)];
        decoder.BeginLine(row, line);
        for (int c = 0; c < 3; ++c) {
            TStream& s = streams[static_cast<std::size_t>(c)];
            if (s.Silent || --s.Countdown >= 0) continue;
            // The byte is only peeked at, since it is the group's first code when it is no end
            // marker. The test is made only when channel A is due for a group, and it returns
            // before channels B and C read anything on this line.
            if (c == 0 && !stored && decoder.EndsPattern(s.In.Peek())) {
                pat.Length = line;
                return pat;
            }
            // The group refers to the stream and its skip value rather than copying them, so
            // parameter bytes read by a handler advance the stream and a new skip outlives the
            // group.
            TGroup g{s.In, c, line, row, row.Channel[static_cast<std::size_t>(c)], s.Skip};
            decoder.BeginGroup(g);
            TGroupEnd end = TGroupEnd::None;
            while (end == TGroupEnd::None && !s.In.Overrun()) end = decoder.Apply(g, s.In.Byte());
            // The stream ran out before any code ended the group; what was already written to the
            // cell stays.
            if (end == TGroupEnd::None) end = TGroupEnd::Empty;
            decoder.EndGroup(g, end);
            // A silent channel A is no longer tested for the end marker, so the pattern then runs
            // to its full length.
            s.Silent = s.In.Overrun();
            // Set after EndGroup, so a decoder can still change the skip there.
            s.Countdown = s.Skip;
        }
        decoder.EndLine(row, line);
        // Observed after EndLine, so that changes the decoder makes to the whole line are counted
        // too.
        if (use)
            for (int c = 0; c < 3; ++c) use->Observe(c, row.Channel[static_cast<std::size_t>(c)]);
    }
    return pat;
}

// ---- positions and patterns ------------------------------------------------

std::optional<std::vector<int>> NumberPatterns(std::span<const uint64_t> keys, TPatternNumbering mode,
                                               std::string_view what, std::string& error) {
    std::vector<int> numbers(keys.size());
    // One key above 84 makes all of them renumbered: 5, 90, 5 becomes 0, 1, 0, while 5, 80, 5
    // stays as it is.
    const bool keep = mode == TPatternNumbering::KeepWhenPossible &&
                      std::all_of(keys.begin(), keys.end(), [](uint64_t k) { return k <= MaxPatternNumber; });
    if (keep) {
        for (std::size_t i = 0; i < keys.size(); ++i) numbers[i] = static_cast<int>(keys[i]);
        return numbers;
    }
    std::map<uint64_t, int> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The map's size before the insertion is the next free number; a key seen before keeps its
        // old one.
        auto [it, added] = seen.try_emplace(keys[i], static_cast<int>(seen.size()));
        numbers[i] = it->second;
    }
    if (seen.size() > ModulePatternCount) {
        error = "The module uses " + std::to_string(seen.size()) + " different " + std::string(what) +
                "; a module holds at most " + std::to_string(ModulePatternCount) + " patterns.";
        return std::nullopt;
    }
    return numbers;
}

bool ReadPositions(TModule& m, std::span<const uint64_t> keys, TPatternNumbering mode,
                   std::string_view what, TReadContext& ctx,
                   const std::function<bool(int number, uint64_t key)>& decode) {
    // Checked before anything is written, as the loop below stores one entry per key in the
    // position array.
    if (keys.size() > MaxPositions) {
        ctx.Error = "The module has " + std::to_string(keys.size()) + " positions; a module holds at most " +
                    std::to_string(MaxPositions) + ".";
        return false;
    }
    std::optional<std::vector<int>> numbers = NumberPatterns(keys, mode, what, ctx.Error);
    if (!numbers) return false;
    m.Positions.Length = static_cast<int32_t>(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) m.Positions.Value[i] = (*numbers)[i];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int n = (*numbers)[i];
        // Positions that share a number share the pattern, so decoding follows the order of first
        // appearance. A decoder with running state sees the patterns in that order.
        if (m.Patterns[n]) continue;
        if (!decode(n, keys[i])) break;
    }
    return true;
}

void SetLoopPosition(TModule& m, int loop) {
    m.Positions.Loop = std::clamp(loop, 0, std::max(0, m.Positions.Length - 1));
}

// ---- samples and ornaments -------------------------------------------------

void TInstrumentUse::Observe(int channel, const TChannelLine& cell) {
    const std::size_t c = static_cast<std::size_t>(channel);
    if (cell.Sample != 0 && cell.Sample <= PreviewSample) {
        samples_[cell.Sample] = true;
        // A sample on a line without a note or release counts as used but does not become the
        // channel's current one.
        if (cell.Note != NoNote) curSample_[c] = cell.Sample;
    }
    if (cell.Ornament <= PreviewOrnament) {
        // Ornament 0 becomes current only next to an envelope type; without one, a 0 means that
        // the column is empty and the old ornament stays.
        if (cell.EnvelopeType != 0 || cell.Ornament != 0) curOrnament_[c] = cell.Ornament;
        if (cell.Ornament != 0) ornaments_[cell.Ornament] = true;
    }
    if (cell.Note >= 0) {
        // A note uses the current sample even when its own column is empty. Before any sample was
        // set that is sample 1, which is why curSample_ starts at 1.
        samples_[curSample_[c]] = true;
        const uint8_t o = curOrnament_[c];
        if (o != 0) {
            ornaments_[o] = true;
            if (firstSample_[o] == 0) firstSample_[o] = curSample_[c];
        }
    }
}

int TInstrumentUse::SampleWithOrnament(int n) const {
    return n >= 0 && n <= PreviewOrnament ? firstSample_[static_cast<std::size_t>(n)] : 0;
}

int TFirstUseNumbers::Number(int source) {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i] == source) return first_ + static_cast<int>(i);
    // A source past the limit is not stored, so Sources() holds just those that got a number.
    // Sources numbered earlier are still found after the overflow.
    if (static_cast<int>(sources_.size()) >= limit_) {
        overflowed_ = true;
        return 0;
    }
    sources_.push_back(source);
    return first_ + static_cast<int>(sources_.size()) - 1;
}

TSampleTick DecodeProTracker1Tick(uint8_t b0, uint8_t b1, uint8_t b2) {
    TSampleTick t;
    t.Amplitude = b0 & 0x0F;
    // The high nibble of b0 supplies bits 8 to 11. For b0 = 0x2F and b2 = 0x10 the amplitude is 15
    // and the shift 0x210 = 528, which becomes -528 when bit 5 of b1 is clear.
    const int shift = ((b0 & 0xF0) << 4) | b2;
    t.ToneShift = static_cast<int16_t>((b1 & 0x20) ? shift : -shift);
    // The mixer bits are inverted: a set bit turns tone or noise off. The noise shift is read only
    // when noise is on.
    t.MixerTone = (b1 & 0x40) == 0;
    t.MixerNoise = (b1 & 0x80) == 0;
    if (t.MixerNoise) t.EnvNoiseShift = Signed5(b1 & 0x1F);
    t.EnvelopeEnabled = true;
    return t;
}

namespace {

// Loop and length of a Sound Tracker repeat with r != 0, before the move
// behind tick 32.
struct TRepeat {
    // Loop is the first repeated item and Length is one past the last.
    int Loop;
    int Length;
};

TRepeat SoundTrackerLoop(int r, int rl) {
    // r = 4 and rl = 7 give loop 4 and length 12; r = 40 is cut to loop 31 and length 32. The
    // correction below matters when rl is negative, and keeps the loop inside the length.
    TRepeat rep{std::min(r, 31), std::max(1, std::min(r + rl + 1, 32))};
    if (rep.Loop >= rep.Length) rep.Loop = rep.Length - 1;
    return rep;
}

// Moves a loop that ends before item 32 behind it; returns the new
// length and loop, with items 32.. copied from the old loop.
template <class Items>
TRepeat MoveLoopBehind32(Items& items, TRepeat rep) {
    // All 32 items have to play before the repeat starts. Loop 4 with length 12 copies items 4..11
    // to 32..39 and returns loop 32, length 40. A loop that already ends at 32 needs no copy.
    if (rep.Length >= 32) return rep;
    const int n = rep.Length - rep.Loop;
    for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(32 + i)] = items[static_cast<std::size_t>(rep.Loop + i)];
    return {32, 32 + n};
}

}  // namespace

void ApplySoundTrackerRepeat(TSample& s, int r, int rl) {
    if (r == 0) {
        s.Items[32] = TSampleTick{};
        s.Length = 33;
        s.Loop = 32;
        return;
    }
    // Items 0..31 must be filled in by now, because the loop is copied from them.
    const TRepeat rep = MoveLoopBehind32(s.Items, SoundTrackerLoop(r, rl));
    s.Length = static_cast<uint8_t>(rep.Length);
    s.Loop = static_cast<uint8_t>(rep.Loop);
}

void ApplySoundTrackerRepeat(TOrnament& o, int r, int rl) {
    if (r == 0) {
        o.Length = 32;
        o.Loop = 0;
        return;
    }
    const TRepeat rep = MoveLoopBehind32(o.Items, SoundTrackerLoop(r, rl));
    o.Length = rep.Length;
    o.Loop = rep.Loop;
}

TOrnament UnrollOrnament(std::span<const TOrnamentStep> steps, int loop, int limit) {
    TOrnament o;
    const int count = std::min<int>(static_cast<int>(steps.size()), MaxOrnamentLength);
    if (count == 0) {
        o.Length = 1;
        o.Loop = 0;
        return o;
    }
    // Clamped against the cut step count, so that the loop start names a step that was really
    // read.
    loop = std::clamp(loop, 0, count - 1);
    // A relative step adds to the running value, an absolute one replaces it.
    const auto next = [&](int value, int i) {
        const TOrnamentStep& st = steps[static_cast<std::size_t>(i)];
        return st.Relative ? value + st.Value : st.Value;
    };
    std::vector<int> values;
    int value = 0;
    for (int i = 0; i < count; ++i) values.push_back(value = next(value, i));
    // Passes repeat exactly once the loop step gives its first value again.
    const int atLoopStart = values[static_cast<std::size_t>(loop)];
    int lastPass = loop;
    bool full = false;
    // Asks what the loop step would give after the last value. If it is the first pass's value
    // again, or the loop step is absolute, no unrolling is needed. Steps +3, +4 with loop 0 and
    // limit 10 give 3, 7, then 10; the next value, 14, breaks the limit, so the result has length
    // 3 and loop 2.
    while (!full && next(value, loop) != atLoopStart) {
        const int passStart = static_cast<int>(values.size());
        for (int i = loop; i < count; ++i) {
            const int v = next(value, i);
            if (static_cast<int>(values.size()) >= MaxOrnamentLength || std::abs(v) > limit) {
                full = true;
                break;
            }
            values.push_back(value = v);
        }
        // A pass that stored no value is not taken as the last one, as its start would lie past
        // the end of the ornament.
        if (static_cast<int>(values.size()) > passStart) lastPass = passStart;
    }
    for (std::size_t i = 0; i < values.size(); ++i) o.Items[i] = static_cast<int8_t>(values[i]);
    o.Length = static_cast<int32_t>(values.size());
    o.Loop = full ? lastPass : loop;
    return o;
}

namespace {

// Renumbers the ornament uses of every pattern after ornament `gone` left.
void RemoveOrnamentUses(TModule& m, int gone) {
    for (int p = 0; p <= MaxPatternNumber; ++p) {
        TPattern* pat = m.Patterns.find(p);
        if (!pat) continue;
        for (TPatternLine& row : pat->Items)
            for (TChannelLine& cell : row.Channel) {
                // With ornament 3 gone, 3 becomes 0, 5 becomes 4 and 2 stays.
                if (cell.Ornament == gone)
                    cell.Ornament = 0;
                else if (cell.Ornament > gone)
                    --cell.Ornament;
            }
    }
}

}  // namespace

void StoreOrnamentsDroppingSpare(TModule& m, std::vector<TOrnament> orns) {
    for (std::size_t i = 0; i < orns.size(); ++i) {
        const TOrnament& o = orns[i];
        // The first such ornament goes even when there are 15 or fewer. The cells must already
        // hold the numbers of `orns`, since the erase and the renumbering have to shift by the
        // same one place.
        if (o.Length == 1 && o.Items[0] == 0) {
            orns.erase(orns.begin() + static_cast<std::ptrdiff_t>(i));
            RemoveOrnamentUses(m, static_cast<int>(i) + 1);
            break;
        }
    }
    // Reached with 16 ornaments when none was a single 0.
    if (orns.size() > MaxOrnamentNumber) {
        orns.resize(MaxOrnamentNumber);
        RemoveOrnamentUses(m, MaxOrnamentNumber + 1);
    }
    for (std::size_t i = 0; i < orns.size(); ++i) m.Ornaments[static_cast<int>(i) + 1].emplace(orns[i]);
}

void StoreUsedInstruments(TModule& m, const std::vector<TSample>& samples, const std::vector<int>& sampleSources,
                          const std::vector<TOrnament>& ornaments, const std::vector<int>& ornamentSources) {
    // Position i in the source list becomes instrument i + 1, so the cells must have been numbered
    // from 1 in the same order.
    for (std::size_t i = 0; i < sampleSources.size(); ++i)
        m.Samples[static_cast<int>(i) + 1].emplace(samples[static_cast<std::size_t>(sampleSources[i])]);
    std::vector<TOrnament> orns;
    for (int source : ornamentSources) orns.push_back(ornaments[static_cast<std::size_t>(source)]);
    StoreOrnamentsDroppingSpare(m, std::move(orns));
}

int TVolumeSlide::Step(int volume, int speed) {
    // Also keeps the division below from dividing by 0.
    if (value_ == 0) return volume;
    accumulator_ += speed;
    const int size = std::abs(value_);
    // With value -3 and speed 7, the first line makes 2 steps and leaves 1, so volume 10 becomes
    // 8; the next line has 8 in the accumulator, makes 2 more steps and leaves 2.
    const int steps = accumulator_ / size;
    accumulator_ %= size;
    return std::clamp(value_ > 0 ? volume + steps : volume - steps, 0, 15);
}

}  // namespace brisko::import
