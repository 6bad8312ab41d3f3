#include "formats/loader.h"

#include <array>

#include "formats/filesys.h"
#include "formats/trfuncs.h"

namespace brisko {
namespace {

constexpr std::array<TFormatInfo, 14> Formats = {{
    {FormatText, "Text module", "", ".zk2 .txt"},
    {FormatSTC, "Sound Tracker", "STC!", ".stc"},
    {FormatASC, "ASC Sound Master", "ASC!", ".asc"},
    {FormatSTP, "Sound Tracker Pro", "STP!", ".stp"},
    {FormatPSC, "Pro Sound Creator", "PSC!", ".psc"},
    {FormatFLS, "Flash Tracker", "FLS!", ".fls"},
    {FormatFTC, "Fast Tracker", "FTC!", ".ftc"},
    {FormatPT1, "Pro Tracker 1", "PT1!", ".pt1"},
    {FormatPT2, "Pro Tracker 2", "PT2!", ".pt2"},
    {FormatPT3, "Pro Tracker 3", "PT3!", ".pt3"},
    {FormatSQT, "SQ-Tracker", "SQT!", ".sqt"},
    {FormatGTR, "Global Tracker", "GTR!", ".gtr"},
    {FormatFXM, "Fuxoft AY Language", "", ".fxm .ay"},
    {FormatPSM, "Pro Sound Maker", "PSM!", ".psm"},
}};

bool HasExtension(std::string_view list, std::string_view ext) {
    while (!list.empty()) {
        std::size_t sp = list.find(' ');
        if (list.substr(0, sp) == ext) return true;
        if (sp == std::string_view::npos) break;
        list.remove_prefix(sp + 1);
    }
    return false;
}

TLoadResult Failure(std::string_view title, std::string text) {
    TLoadResult r;
    r.ErrorTitle = title;
    r.ErrorText = std::move(text);
    return r;
}

}  // namespace

std::span<const TFormatInfo> FormatTable() { return Formats; }

const TFormatInfo* FindFormat(int code) {
    for (const TFormatInfo& f : Formats)
        if (f.Code == code) return &f;
    return nullptr;
}

int FormatCodeForExtension(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext.empty()) return FormatText;
    for (const TFormatInfo& f : Formats)
        if (f.Code != FormatText && HasExtension(f.Extensions, ext)) return f.Code;
    return FormatText;
}

bool CheckModule(const TModule& m) {
    for (int p = 0; p <= MaxPatternNumber; ++p) {
        const TPattern* pat = m.Patterns.find(p);
        if (pat && (pat->Length < 1 || pat->Length > MaxPatternLength)) return false;
    }
    if (m.Positions.Length < 0 || m.Positions.Length > MaxPositions) return false;
    for (int i = 0; i < m.Positions.Length; ++i) {
        const int p = m.Positions.Value[static_cast<std::size_t>(i)];
        if (p < 0 || p > MaxPatternNumber || !m.Patterns.find(p)) return false;
    }
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        const TSample* smp = m.Samples.find(s);
        if (smp && (smp->Length < 1 || smp->Length > MaxSampleLength)) return false;
    }
    for (int o = 0; o <= MaxOrnamentNumber; ++o) {
        const TOrnament* orn = m.Ornaments.find(o);
        if (orn && (orn->Length < 1 || orn->Length > MaxOrnamentLength)) return false;
    }
    return m.Speed != 0 && m.NoteTable <= 4;
}

void CleanUpLoadedModule(TModule& m) {
    for (int s = 1; s <= MaxSampleNumber; ++s) {
        TSample* smp = m.Samples.find(s);
        if (!smp) continue;
        smp->Enabled = true;
        for (int t = smp->Length; t < MaxSampleLength; ++t) smp->Items[static_cast<std::size_t>(t)] = {};
    }
    for (int o = 1; o <= MaxOrnamentNumber; ++o) {
        TOrnament* orn = m.Ornaments.find(o);
        if (!orn) continue;
        for (int i = orn->Length; i < MaxOrnamentLength; ++i) orn->Items[static_cast<std::size_t>(i)] = 0;
    }
}

TLoadResult LoadTrackerModule(const std::string& path, const TLoadOptions& options) {
    if (!FileExists(path))
        return Failure("Can't open file", "File not found: \"" + path + "\"");
    const int code = FormatCodeForExtension(path);
    if (code != FormatText) {
        const TFormatInfo* f = FindFormat(code);
        return Failure(ProductName, std::string(f->Name) + ": format not supported yet");
    }
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return Failure(ProductName, "Can't read file \"" + path + "\"");

    TLoadResult r;
    r.Format = code;
    r.Module = NewModule(options.Settings);
    r.Module.NoteTable = static_cast<uint8_t>(options.Settings.DefaultTable);
    TTextReadResult tr = ReadTextModule(*text, r.Module, options.Settings);
    if (!tr.ok()) return Failure(tr.Title(), tr.Message());
    if (!CheckModule(r.Module)) return Failure(ProductName, std::string(ModuleLoadingError));
    if (tr.Second) {
        r.Second = std::move(tr.Second);
        r.SecondPassedCheck = CheckModule(*r.Second);
        CleanUpLoadedModule(*r.Second);
    }
    CleanUpLoadedModule(r.Module);
    r.Ok = true;
    return r;
}

}  // namespace brisko
