#pragma once
// The conversion parameters of a Fuxoft AY Language import, as the
// parameter dialog shows them: proposed by the import (the length search and
// a first pass over the music), possibly changed by the user, then used for
// the conversion.
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

struct TFXMParams {
    static constexpr int MaxLength = 2167500;  // interrupts

    // Empty when the length search found no repeat and nobody filled it in.
    std::optional<int> Length;         // "Length:" 1..MaxLength interrupts
    std::optional<int> LoopInterrupt;  // "Loop interrupt:" 0..Length - 1
    std::optional<int> Tempo = 6;      // "Initial tempo:" 1..255
    std::optional<int> PatternSize = 64;  // "Pattern size:" 1..256
    std::optional<int> Transpose = 0;  // "Global transpose:" -95..95
    std::optional<int> AndSix = 31;    // "amad_andsix:" 0, 1, 3, 7, 15 or 31

    // True when every field holds a value in its range ("Start conversion"
    // is enabled only then).
    bool CheckAll() const;

    // A field's text as typed: an integer, or nothing at all for text that
    // is not one (blanks around it are allowed).
    static std::optional<int> ParseField(std::string_view text);
    static std::string FieldText(const std::optional<int>& value);
};

// Decides the parameters before the conversion runs: the desktop program
// shows its dialog, the command-line tool applies its options. Gets the
// proposals and leaves what the conversion is to use.
struct TFXMParamsChooser {
    virtual ~TFXMParamsChooser() = default;
    virtual void Choose(TFXMParams& params) = 0;
};

// Takes the proposals and replaces the fields that are given.
struct TFXMParamsOverride final : TFXMParamsChooser {
    TFXMParams Given{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    void Choose(TFXMParams& params) override;
};

// The import's refusals.
inline constexpr std::string_view FXMLengthUnknown =
    "The length of the music was not found: the conversion needs its length and loop interrupt.";
inline constexpr std::string_view FXMParamsInvalid = "The conversion parameters are out of range.";

}  // namespace brisko
