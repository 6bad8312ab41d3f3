#pragma once
// Choosing the reader for a file, the check every loaded module must pass,
// and the clean-up after loading.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/readers.h"
#include "model/module.h"

namespace brisko {

enum TFormatCode : int {
    FormatText = 0,
    FormatSTC = 1,
    FormatASC = 2,
    FormatSTP = 4,
    FormatPSC = 5,
    FormatFLS = 6,
    FormatFTC = 7,
    FormatPT1 = 8,
    FormatPT2 = 9,
    FormatPT3 = 10,
    FormatSQT = 11,
    FormatGTR = 12,
    FormatFXM = 13,
    FormatPSM = 14,
};

inline constexpr std::string_view ProductName = "Brisko Tracker";
inline constexpr std::string_view ModuleLoadingError = "Module loading error";

// The 16-byte footer of two modules stored one after the other.
inline constexpr std::size_t TurboSoundFooterSize = 16;
inline constexpr std::string_view TurboSoundFooterTag = "02TS";

// Answers the questions a reader may ask while loading (the PT 3.6
// TurboSound question, for one); the desktop program shows a box.
struct TLoadQuestions {
    virtual ~TLoadQuestions() = default;
    virtual bool AskYesNo(std::string_view question) = 0;
};

struct TFXMParamsChooser;

struct TLoadOptions {
    TCoreSettings Settings;
    TLoadQuestions* Questions = nullptr;  // none: every question is answered No
    // Decides the Fuxoft AY Language conversion parameters; none: the
    // proposals are taken as they are.
    TFXMParamsChooser* FXMParams = nullptr;
};

struct TLoadResult {
    bool Ok = false;
    int Format = FormatText;
    std::string ErrorTitle;  // message box title of a failure
    std::string ErrorText;   // message box text of a failure
    TModule Module;
    std::optional<TModule> Second;  // a TurboSound partner
    bool SecondPassedCheck = true;
    // Why a second module that the file names was not loaded (the first
    // loaded all the same); empty when there was none or it loaded.
    std::string SecondProblem;

    std::string ErrorLine() const { return ErrorTitle + ": " + ErrorText; }
};

// One row per format: its code, extensions, footer tag and display name.
struct TFormatInfo {
    int Code;
    std::string_view Name;
    std::string_view FooterTag;   // empty: no footer
    std::string_view Extensions;  // space-separated, lower case
};
std::span<const TFormatInfo> FormatTable();
const TFormatInfo* FindFormat(int code);
// The format whose footer tag this is, or text for an unknown tag.
int FormatCodeForTag(std::string_view tag);

// The code chosen by the file's extension (text for every unknown one).
int FormatCodeForExtension(const std::string& path);

// The module check of every load.
bool CheckModule(const TModule& m);

// Enables every existing sample and clears its ticks past the length;
// zeroes ornament values past their length.
void CleanUpLoadedModule(TModule& m);

TLoadResult LoadTrackerModule(const std::string& path, const TLoadOptions& options = {});
// The same for a file already in memory; `path` names it (its extension
// picks the format).
TLoadResult LoadTrackerModuleFromBytes(const std::string& path, std::string_view bytes,
                                       const TLoadOptions& options = {});

}  // namespace brisko
