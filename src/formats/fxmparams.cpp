/*
 * Range checks, text conversion and overriding for the import's parameters; an empty optional
 * stands for a missing value throughout, so it fails the check, prints as empty text and overrides
 * nothing.
 */
#include "formats/fxmparams.h"

#include <charconv>

namespace brisko {
namespace {

bool In(const std::optional<int>& v, int low, int high) { return v && *v >= low && *v <= high; }

}  // namespace

bool TFXMParams::CheckAll() const {
    // Length is tested first because the loop's upper bound dereferences it; a length of 1 leaves
    // 0 as the only loop interrupt.
    if (!In(Length, 1, MaxLength) || !In(LoopInterrupt, 0, *Length - 1)) return false;
    if (!In(Tempo, 1, 255) || !In(PatternSize, 1, 256) || !In(Transpose, -95, 95)) return false;
    if (!AndSix) return false;
    // The value becomes the machine's mask on noise sums, so only unbroken runs of low bits pass.
    switch (*AndSix) {
    case 0: case 1: case 3: case 7: case 15: case 31: return true;
    default: return false;
    }
}

std::optional<int> TFXMParams::ParseField(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // std::from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text: "12a" stops at the "a" and gives nothing, as does a
    // number too big for int.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string TFXMParams::FieldText(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string();
}

void TFXMParamsOverride::Choose(TFXMParams& params) {
    const auto take = [](std::optional<int>& field, const std::optional<int>& given) {
        if (given) field = given;
    };
    take(params.Length, Given.Length);
    take(params.LoopInterrupt, Given.LoopInterrupt);
    take(params.Tempo, Given.Tempo);
    take(params.PatternSize, Given.PatternSize);
    take(params.Transpose, Given.Transpose);
    take(params.AndSix, Given.AndSix);
}

}  // namespace brisko
