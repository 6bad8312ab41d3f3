#pragma once
// Helpers that the readers of importers2.h share beyond the common importer
// model: numbering instruments by first use with identical ones merged, and
// the message of a module that needs more instruments than a module holds.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko::import {

// Blanks removed at both ends.
std::string Trim(std::string_view s);

// For each source number, the first source number whose instrument is the
// same (itself when it is the first of its kind).
template <class T>
std::vector<int> CanonicalSources(const std::vector<T>& items) {
    std::vector<int> canon(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        canon[i] = static_cast<int>(i);
        for (std::size_t j = 0; j < i; ++j)
            if (items[j] == items[i]) {
                canon[i] = static_cast<int>(j);
                break;
            }
    }
    return canon;
}

// Numbers a format's instruments by first use: the first one seen becomes
// `first`, the next new one first + 1, and so on; identical instruments
// (same canonical source) share one number. Counts every distinct
// instrument, also those past the limit, for the message.
class TMergedNumbers {
public:
    TMergedNumbers(int first, int limit, std::vector<int> canonical = {})
        : first_(first), limit_(limit), canonical_(std::move(canonical)) {}
    void SetCanonical(std::vector<int> canonical) { canonical_ = std::move(canonical); }
    // The new number of `source`; 0 when more than `limit` would be needed.
    int Number(int source);
    bool Overflowed() const { return static_cast<int>(distinct_.size()) > limit_; }
    int Distinct() const { return static_cast<int>(distinct_.size()); }
    // Source numbers in the order of their new numbers.
    std::vector<int> Sources() const;

private:
    int first_;
    int limit_;
    std::vector<int> canonical_;
    std::vector<int> distinct_;  // canonical sources in order of first use
};

// "The module uses 17 different ornaments; a module holds at most 15."
std::string TooManyInstruments(int used, std::string_view what, int limit);

}  // namespace brisko::import

namespace brisko {
struct TModule;
}

namespace brisko::import {

// The ornament numbers in the module's cells that are heard, in the order
// they are first heard when the positions play in order and once more from
// the loop. An ornament is heard when a note starts while it is the
// channel's current one, or when it becomes current while the channel
// sounds; the current ornament follows the interpreter's rule (an ornament
// column counts together with an envelope type, or when not 0).
struct THeardOrnaments {
    std::vector<int> Order;
    // The sample of the first note heard with each ornament (0: none).
    std::array<int, 256> FirstSample{};
};
THeardOrnaments HeardOrnaments(const TModule& m);

// Replaces every cell's ornament n by numbers[n] (0 for numbers past the end).
void RenumberOrnaments(TModule& m, const std::vector<int>& numbers);

// Numbers the heard ornaments 1..`sources` of the module's cells by first
// use through `merged` (source raw - 1), leaving out those `counts` refuses,
// and renumbers the cells. False, with the message in `error`, when more
// ornaments are needed than a module holds.
bool NumberHeardOrnaments(TModule& m, TMergedNumbers& merged, int sources, std::string& error,
                          const std::function<bool(int raw)>& counts = {});

}  // namespace brisko::import
