// Fuxoft AY Language music (.fxm, and the ".ay" container of the AMAD type):
// the channel programs are run interrupt by interrupt and what they play is
// written into lines, patterns, samples and ornaments.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "formats/fxmmachine.h"
#include "formats/fxmparams.h"
#include "formats/import2common.h"
#include "formats/importcommon.h"
#include "formats/importers2.h"
#include "formats/loader.h"

namespace brisko {
namespace {

using namespace import;
using fxm::TMachine;
using fxm::TNote;
using fxm::TState;

constexpr std::size_t NameSize = 32;
constexpr uint8_t DefaultNoiseMask = 31;
// Without a length, the first pass looks at this much music for its
// proposals.
constexpr int ProposalSpan = 50 * 60 * 5;
// The codes each stage may run: far more than any music needs, and a bound
// on the time that hostile programs take.
constexpr long WorkBudget = 200'000'000;
constexpr std::string_view ProgramsTooLong = "The music's programs run too long to be converted.";

// ---- the music and where it comes from ------------------------------------

struct TSource {
    fxm::TMemory Memory = fxm::TMemory(ModuleBufferSize, 0);
    uint16_t Base = 0;  // the load address: the three program addresses lie there
    std::string Title, Author;
    int PlayLength = 0;  // interrupts; 0: to be searched
    uint8_t NoiseMask = DefaultNoiseMask;
};

bool IsContainer(const TModuleBuffer& buf) {
    return buf.LoadAddress == 0 && std::memcmp(buf.Bytes.data(), "ZXAY", 4) == 0 &&
           std::memcmp(buf.Bytes.data() + 4, "AMAD", 4) == 0;
}

uint16_t BigWord(const TModuleBuffer& buf, std::size_t at) {
    return static_cast<uint16_t>(buf.At(at) << 8 | buf.At(at + 1));
}

// A pointer of the container: a signed offset from its own position.
std::size_t Follow(const TModuleBuffer& buf, std::size_t at) {
    return static_cast<std::size_t>(static_cast<long>(at) + static_cast<int16_t>(BigWord(buf, at))) & 0xFFFF;
}

std::string CString(const TModuleBuffer& buf, std::size_t at) {
    std::string s;
    for (std::size_t i = at; i < buf.Length && buf.At(i) != 0 && s.size() < 256; ++i) {
        const uint8_t b = buf.At(i);
        s.push_back(b < 32 ? ' ' : static_cast<char>(b));
    }
    return Trim(Trim(s).substr(0, NameSize));
}

TSource ReadSource(const TModuleBuffer& buf) {
    TSource src;
    if (!IsContainer(buf)) {
        // A plain file: the music already lies at its load address.
        std::copy(buf.Bytes.begin(), buf.Bytes.end(), src.Memory.begin());
        src.Base = buf.LoadAddress;
        return src;
    }
    src.Author = CString(buf, Follow(buf, 12));
    const std::size_t songs = Follow(buf, 18);
    src.Title = CString(buf, Follow(buf, songs));
    const std::size_t data = Follow(buf, songs + 2);
    src.Base = BigWord(buf, data);
    src.NoiseMask = buf.At(data + 2);
    src.PlayLength = buf.At(data + 3) * BigWord(buf, data + 4);
    for (std::size_t from = data + 12, to = src.Base; from < buf.Length && to < ModuleBufferSize; ++from, ++to)
        src.Memory[to] = buf.At(from);
    return src;
}

// ---- proposals ----------------------------------------------------------

// The most frequent note duration and a transposition that keeps the notes
// within the eight octaves, over the first `span` interrupts.
void Propose(const TMachine& machine, const TState& start, int span, TFXMParams& p) {
    std::map<int, int> durations;
    int low = NoteCount, high = -1;
    TState s = start;
    const long budget = machine.Work() + WorkBudget;
    for (int t = 0; t < span && machine.Work() < budget; ++t)
        machine.Interrupt(s, [&](int, const TNote& n) {
            ++durations[std::min(n.Duration, 255)];
            if (n.Release) return;
            low = std::min(low, n.Note);
            high = std::max(high, n.Note);
        });
    int tempo = 6, count = 0;
    for (const auto& [d, c] : durations)
        if (c > count) {
            tempo = d;
            count = c;
        }
    p.Tempo = tempo;
    int transpose = 0;
    if (high >= NoteCount) transpose = NoteCount - 1 - high;
    if (low + transpose < 0) transpose = -low;
    p.Transpose = std::clamp(transpose, -95, 95);
}

// ---- the conversion -----------------------------------------------------

struct TEvent {
    bool Release = false;
    int Note = 0;
    int Instrument = 0;  // index of its (sample, ornament, mixer) combination
};

// The interrupts at which something is written: notes, releases, noise.
struct TInterrupt {
    int Time = 0;
    std::array<std::optional<TEvent>, 3> Events;
    uint8_t Noise = 0;  // from here on
};

struct TLine {
    int Start = 0;   // interrupt
    int Length = 0;  // interrupts
};

class TConversion {
public:
    TConversion(const TSource& src, const TFXMParams& p)
        : src_(src), p_(p), machine_(src.Memory, static_cast<uint8_t>(*p.AndSix)) {}
    bool Run(TModule& m, std::string& error);

private:
    bool Play();
    bool MakeInstruments(TModule& m, std::string& error);
    std::vector<TLine> Lines() const;
    bool WritePatterns(TModule& m, const std::vector<TLine>& lines, std::string& error);

    const TSource& src_;
    const TFXMParams& p_;
    TMachine machine_;
    std::vector<TInterrupt> played_;  // in time order, the first at 0
    std::vector<std::array<uint16_t, 3>> combos_;  // sample program, ornament program, mixer
    std::vector<std::pair<int, int>> numbers_;     // each combination's sample and ornament
};

bool TConversion::Play() {
    const int length = *p_.Length;
    std::map<std::array<uint16_t, 3>, int> combos;
    std::array<int, 3> last{-1, -1, -1};  // each channel's last note (-1: none or released)
    TState s = machine_.Start(src_.Base);
    for (int t = 0; t < length; ++t) {
        TInterrupt in;
        in.Time = t;
        bool written = false;
        machine_.Interrupt(s, [&](int ch, const TNote& n) {
            int& prev = last[static_cast<std::size_t>(ch)];
            const int note = std::clamp(n.Note + *p_.Transpose, 0, NoteCount - 1);
            // A note is written again only when it differs from the last one.
            if (!n.Release && note == prev) return;
            TEvent e;
            e.Release = n.Release;
            e.Note = note;
            if (!n.Release) {
                const std::array<uint16_t, 3> key{n.Sample, n.Ornament, n.Mixer};
                auto [it, added] = combos.try_emplace(key, static_cast<int>(combos_.size()));
                if (added) combos_.push_back(key);
                e.Instrument = it->second;
            }
            prev = n.Release ? -1 : note;
            in.Events[static_cast<std::size_t>(ch)] = e;
            written = true;
        });
        in.Noise = s.Noise & 0x1F;
        if (t == 0 || written || in.Noise != played_.back().Noise) played_.push_back(in);
        if (machine_.Work() > WorkBudget) return false;
    }
    return true;
}

bool TConversion::MakeInstruments(TModule& m, std::string& error) {
    std::vector<TSample> samples;
    std::vector<TOrnament> ornaments;
    for (const auto& [sample, ornament, mixer] : combos_) {
        const fxm::TInstrument in = fxm::MakeInstrument(src_.Memory, sample, ornament, static_cast<uint8_t>(mixer));
        const auto find = [](auto& list, const auto& item) {
            const auto it = std::find(list.begin(), list.end(), item);
            if (it != list.end()) return static_cast<int>(it - list.begin()) + 1;
            list.push_back(item);
            return static_cast<int>(list.size());
        };
        numbers_.emplace_back(find(samples, in.Sample), in.HasOrnament ? find(ornaments, in.Ornament) : 0);
    }
    if (samples.size() > MaxSampleNumber) {
        error = TooManyInstruments(static_cast<int>(samples.size()), "samples", MaxSampleNumber);
        return false;
    }
    if (ornaments.size() > MaxOrnamentNumber) {
        error = TooManyInstruments(static_cast<int>(ornaments.size()), "ornaments", MaxOrnamentNumber);
        return false;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) m.Samples[static_cast<int>(i) + 1].emplace(samples[i]);
    for (std::size_t i = 0; i < ornaments.size(); ++i) m.Ornaments[static_cast<int>(i) + 1].emplace(ornaments[i]);
    return true;
}

// A line lasts until the next interrupt that writes a note or a release or
// changes the noise, or the loop interrupt; a stretch longer than the tempo
// is cut into lines of the tempo.
std::vector<TLine> TConversion::Lines() const {
    const int length = *p_.Length, tempo = *p_.Tempo, loop = *p_.LoopInterrupt;
    std::vector<int> starts;
    for (const TInterrupt& in : played_) starts.push_back(in.Time);
    starts.push_back(loop);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    starts.push_back(length);
    std::vector<TLine> lines;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        for (int at = starts[i]; at < starts[i + 1]; at += tempo)
            lines.push_back({at, std::min(tempo, starts[i + 1] - at)});
    return lines;
}

bool TConversion::WritePatterns(TModule& m, const std::vector<TLine>& lines, std::string& error) {
    const int size = *p_.PatternSize, loop = *p_.LoopInterrupt;
    // Which pattern and line each line goes to: a new pattern every `size`
    // lines, and one at the loop interrupt.
    std::vector<std::pair<int, int>> place;
    int pattern = -1, line = size, loopPattern = 0;
    for (const TLine& l : lines) {
        if (line == size || l.Start == loop) {
            ++pattern;
            line = 0;
            if (l.Start == loop) loopPattern = pattern;
        }
        place.emplace_back(pattern, line++);
    }
    const int patterns = pattern + 1;
    if (patterns > MaxPatternNumber + 1) {
        error = "The music needs " + std::to_string(patterns) + " patterns of " + std::to_string(size) +
                " lines; a module holds at most " + std::to_string(MaxPatternNumber + 1) +
                ". A larger pattern size or a shorter length makes it fit.";
        return false;
    }
    for (int p = 0; p < patterns; ++p) m.Patterns[p].emplace().Length = 0;

    std::array<int, 3> sample{1, 1, 1}, ornament{0, 0, 0};  // as the interpreter starts
    int lastLength = -1;
    std::size_t next = 0;  // the next interrupt that writes
    uint8_t noise = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto [pn, ln] = place[i];
        TPattern& pat = *m.Patterns[pn];
        pat.Length = ln + 1;
        TPatternLine& row = pat.Items[static_cast<std::size_t>(ln)];
        const TLine& l = lines[i];
        static const TInterrupt Nothing;
        const bool writes = next < played_.size() && played_[next].Time == l.Start;
        const TInterrupt& in = writes ? played_[next++] : Nothing;
        if (writes) noise = in.Noise;
        if (l.Start == loop) {
            // Playback comes back here from the end: every channel's first
            // note names its instruments again.
            sample.fill(-1);
            ornament.fill(-1);
        }
        row.Noise = noise;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::optional<TEvent>& e = in.Events[c];
            if (!e) continue;
            TChannelLine& cell = row.Channel[c];
            if (e->Release) {
                cell.Note = NoteRelease;
                continue;
            }
            cell.Note = static_cast<int8_t>(e->Note);
            const auto [s, o] = numbers_[static_cast<std::size_t>(e->Instrument)];
            if (s != sample[c]) cell.Sample = static_cast<uint8_t>(sample[c] = s);
            if (o != ornament[c]) {
                cell.Ornament = static_cast<uint8_t>(ornament[c] = o);
                if (o == 0) cell.EnvelopeType = 15;
            }
        }
        if (l.Length != lastLength || ln == 0) {
            row.Channel[0].Command = 11;
            row.Channel[0].CommandParam = static_cast<uint8_t>(l.Length);
        }
        lastLength = l.Length;
    }
    m.Positions.Length = patterns;
    for (int p = 0; p < patterns; ++p) m.Positions.Value[static_cast<std::size_t>(p)] = p;
    m.Positions.Loop = loopPattern;
    return true;
}

bool TConversion::Run(TModule& m, std::string& error) {
    if (!Play()) {
        error = ProgramsTooLong;
        return false;
    }
    if (!MakeInstruments(m, error)) return false;
    return WritePatterns(m, Lines(), error);
}

}  // namespace

bool ReadFuxoftAYLanguage(const TModuleBuffer& buf, TModule& m, TReadContext& ctx) {
    ApplyImportDefaults(m);
    const TSource src = ReadSource(buf);
    m.Title = src.Title;
    m.Author = src.Author;

    // Proposals: the length (the container's, or the length search's), the
    // loop interrupt, and what a first pass over the music suggests.
    TFXMParams p;
    p.AndSix = src.NoiseMask;
    const TMachine machine(src.Memory, src.NoiseMask);
    const TState start = machine.Start(src.Base);
    const std::optional<fxm::TRepeat> repeat = fxm::FindRepeat(machine, start, TFXMParams::MaxLength, WorkBudget);
    if (src.PlayLength > 0) {
        p.Length = std::min(src.PlayLength, TFXMParams::MaxLength);
        p.LoopInterrupt = repeat && repeat->Loop < *p.Length ? repeat->Loop : 0;
    } else if (repeat) {
        p.Length = repeat->Length;
        p.LoopInterrupt = repeat->Loop;
    } else {
        p.Length.reset();
        p.LoopInterrupt.reset();
    }
    Propose(machine, start, p.Length.value_or(ProposalSpan), p);

    if (ctx.Options && ctx.Options->FXMParams) ctx.Options->FXMParams->Choose(p);
    if (!p.CheckAll()) {
        ctx.Error = std::string(p.Length && p.LoopInterrupt ? FXMParamsInvalid : FXMLengthUnknown);
        return false;
    }
    m.Speed = static_cast<uint8_t>(*p.Tempo);
    m.NoteTable = 1;
    TConversion conversion(src, p);
    return conversion.Run(m, ctx.Error);
}

}  // namespace brisko
