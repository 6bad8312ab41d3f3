/*
 * Gives out instrument numbers by first use and rewrites the ornament column of decoded patterns
 * to match. HeardOrnaments plays the position list on paper, with no sound, to find which
 * ornaments matter and in what order. NumberHeardOrnaments passes that order through a
 * TMergedNumbers, which folds identical instruments together, and then has RenumberOrnaments put
 * the results into the cells. The patterns and positions must therefore be in the module before
 * any of this runs.
 */
#include "formats/import2common.h"

#include <algorithm>
#include <array>

#include "model/module.h"

namespace brisko::import {

std::string Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

int TMergedNumbers::Number(int source) {
    // A source outside the canonical table stands for itself, so an empty table means that nothing
    // is merged.
    const int c = source >= 0 && static_cast<std::size_t>(source) < canonical_.size()
                      ? canonical_[static_cast<std::size_t>(source)]
                      : source;
    auto it = std::find(distinct_.begin(), distinct_.end(), c);
    // A new source is added even past the limit, so that Distinct() gives the true count for the
    // message. With first 1 and limit 15, the 16th distinct source has index 15 and gets 0.
    if (it == distinct_.end()) it = distinct_.insert(distinct_.end(), c);
    const int index = static_cast<int>(it - distinct_.begin());
    return index < limit_ ? first_ + index : 0;
}

std::vector<int> TMergedNumbers::Sources() const {
    return {distinct_.begin(), distinct_.begin() + std::min<std::ptrdiff_t>(limit_, std::ssize(distinct_))};
}

std::string TooManyInstruments(int used, std::string_view what, int limit) {
    return "The module uses " + std::to_string(used) + " different " + std::string(what) +
           "; a module holds at most " + std::to_string(limit) + ".";
}

}  // namespace brisko::import

namespace brisko::import {

THeardOrnaments HeardOrnaments(const TModule& m) {
    THeardOrnaments heard;
    std::array<bool, 256> seen{};
    std::array<int, 3> current{};
    std::array<int, 3> sample{1, 1, 1};
    std::array<bool, 3> sounding{};
    const auto hear = [&](int o, std::size_t c, bool note) {
        const auto i = static_cast<std::size_t>(o);
        if (o == 0) return;
        if (!seen[i]) {
            seen[i] = true;
            heard.Order.push_back(o);
        }
        if (note && heard.FirstSample[i] == 0) heard.FirstSample[i] = sample[c];
    };
    const auto play = [&](int from) {
        for (int i = from; i < m.Positions.Length; ++i) {
            const TPattern* pat = m.Patterns.find(m.Positions.Value[static_cast<std::size_t>(i)]);
            if (!pat) continue;
            for (int line = 0; line < pat->Length; ++line)
                for (std::size_t c = 0; c < 3; ++c) {
                    const TChannelLine& cell = pat->Items[static_cast<std::size_t>(line)].Channel[c];
                    // The note is looked at before the ornament column, so an ornament on the line
                    // of a release is not heard through that column.
                    if (cell.Note >= 0) sounding[c] = true;
                    if (cell.Note == NoteRelease) sounding[c] = false;
                    if (cell.Sample != 0 && cell.Note != NoNote) sample[c] = cell.Sample;
                    if (cell.EnvelopeType != 0 || cell.Ornament != 0) {
                        current[c] = cell.Ornament;
                        if (sounding[c]) hear(current[c], c, false);
                    }
                    if (cell.Note >= 0) hear(current[c], c, true);
                }
        }
    };
    play(0);
    // The channel state carries over from the first pass, so an ornament still current at the end
    // can be heard by a note after the jump to the loop.
    play(m.Positions.Loop);
    return heard;
}

void RenumberOrnaments(TModule& m, const std::vector<int>& numbers) {
    for (int p = 0; p <= MaxPatternNumber; ++p) {
        TPattern* pat = m.Patterns.find(p);
        if (!pat) continue;
        for (TPatternLine& row : pat->Items)
            for (TChannelLine& cell : row.Channel)
                cell.Ornament = cell.Ornament < numbers.size() ? static_cast<uint8_t>(numbers[cell.Ornament]) : 0;
    }
}

bool NumberHeardOrnaments(TModule& m, TMergedNumbers& merged, int sources, std::string& error,
                          const std::function<bool(int raw)>& counts) {
    // Entries start at 0, so ornaments that are unheard, refused or above `sources` end up as 0 in
    // the cells.
    std::vector<int> numbers(static_cast<std::size_t>(sources) + 1);
    for (int raw : HeardOrnaments(m).Order)
        if (raw <= sources && (!counts || counts(raw)))
            numbers[static_cast<std::size_t>(raw)] = merged.Number(raw - 1);
    // Checked before the cells are touched: on failure the module keeps its raw numbers.
    if (merged.Overflowed()) {
        error = TooManyInstruments(merged.Distinct(), "ornaments", MaxOrnamentNumber);
        return false;
    }
    RenumberOrnaments(m, numbers);
    return true;
}

}  // namespace brisko::import
