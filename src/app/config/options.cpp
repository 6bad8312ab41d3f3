/*
 * Moves the settings between a TIniFile and TOptions, and applies the rules around that.
 * ApplyVersionRule deletes a file on disk, so it has to run before the TIniFile for LoadOptions is
 * loaded; without the file ConfigInited is absent and the load counts as a first run. LoadOptions
 * stores most numbers as read, and the range limits are applied where values are used, in
 * BackupMinutes, FontSizeUsed and CoreSettingsOf. SaveOptions builds a new TIniFile from the
 * options, so a key added to one of the two must be added to the other.
 */
#include "app/config/options.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "formats/filesys.h"

namespace brisko {

namespace fs = std::filesystem;

// The stored value stays as it is and only the result is limited: 0 gives 1 and 90 gives 30.
int TOptions::BackupMinutes() const { return std::clamp(AutoBackupsMins, 1, 30); }
int TOptions::FontSizeUsed() const { return std::clamp(TrackFontSize, 12, 30); }

// The version is compared as exact text, so an older and a newer one are both refused. False
// covers a missing file, a matching version and a failed removal alike.
bool ApplyVersionRule(const std::string& iniPath) {
    if (!FileExists(iniPath)) return false;
    const TIniFile ini = TIniFile::Load(iniPath);
    const auto v = ini.Value(SectionZK, "Version");
    if (v && *v == ConfigVersion) return false;
    std::error_code ec;
    fs::remove(iniPath, ec);
    return !ec;
}

bool MakeConfigWritable(const std::string& iniPath) {
    std::error_code ec;
    const auto st = fs::status(iniPath, ec);
    // A file that does not exist, or whose status cannot be read, has no read-only state to clear
    // and counts as success.
    if (ec || !fs::exists(st)) return true;
    if ((st.permissions() & fs::perms::owner_write) != fs::perms::none) return true;
    // perm_options::add leaves the other permission bits alone; the default, replace, would strip
    // the read permission as well.
    fs::permissions(iniPath, fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

// Each limit belongs to the smaller size: 1200 gives 16, 1201 gives 17, and anything above 1600
// gives 20.
int DefaultFontSizeFor(int h) {
    if (h <= 1200) return 16;
    if (h <= 1400) return 17;
    if (h <= 1600) return 18;
    return 20;
}

// Small screens get a fixed top, for example 5 for a height of 768; above 1024 the caller's value
// comes back.
int FirstRunWindowTop(int h, int unchanged) {
    if (h <= 600) return 0;
    if (h <= 768) return 5;
    if (h <= 840) return 10;
    if (h <= 900) return 15;
    if (h <= 1024) return 20;
    return unchanged;
}

// The size is read first because the centred position depends on it. With the default 1920 x 1040
// area and font size 16, the width is 16 * 52 - 208 = 624 and the height 980, which puts the
// window at x = 960 - 312 - 200 = 448 and y = 520 - 490 = 30.
void PlaceWindow(const TScreenArea& s, int defaultFontSize, bool firstRun, const TIniFile& ini, TOptions& o) {
    const int H = s.Height;
    o.WindowWidth = ini.ReadInteger(SectionZK, "WindowWidth", defaultFontSize * 52 - 208);
    o.WindowHeight = ini.ReadInteger(SectionZK, "WindowHeight", H - 60);
    const int centredX = s.Width / 2 - o.WindowWidth / 2 - 200;
    const int centredY = H / 2 - o.WindowHeight / 2;
    o.WindowX = ini.ReadInteger(SectionZK, "WindowX", centredX);
    o.WindowY = ini.ReadInteger(SectionZK, "WindowY", centredY);
    // On a first run the height-based top overrides even a WindowY found in the file, but only for
    // heights up to 1024.
    if (firstRun) o.WindowY = FirstRunWindowTop(H, o.WindowY);
    // Only the top left corner is tested, each axis by itself: a window whose x has gone off the
    // monitor keeps its y.
    if (o.WindowX < 0 || o.WindowX >= s.MonitorWidth) o.WindowX = centredX;
    if (o.WindowY < 0 || o.WindowY >= s.MonitorHeight) o.WindowY = centredY;
}

std::string ChooseTrackFont(const std::string& name, const std::function<bool(const std::string&)>& available,
                            const std::function<bool(const std::string&)>& usable) {
    // "Courier New" is taken without asking whether it is available, so there is always a face to
    // return, and it is also what comes back at the end if no candidate passes both tests.
    std::string face = available(name) ? name : available("Consolas") ? "Consolas" : "Courier New";
    if (usable(face)) return face;
    for (const char* f : {"Consolas", "Lucida Console", "Courier New"})
        if (available(f) && usable(f)) return f;
    return face;
}

// `o` is input as well as output: the groups skipped for a sync or for playback keep what it held
// before. In the groups that are read, a missing key mostly falls back to the default in `d`, not
// to the previous value in `o`.
TLoadOutcome LoadOptions(const TIniFile& ini, const TLoadContext& ctx, TOptions& o) {
    const auto Int = [&](const char* key, int def) { return ini.ReadInteger(SectionZK, key, def); };
    const auto Bool = [&](const char* key, bool def) { return ini.ReadBool(SectionZK, key, def); };
    const auto Str = [&](const char* key, std::string_view def) { return ini.ReadString(SectionZK, key, def); };
    const TOptions d;  // defaults
    TLoadOutcome out;

    // 1.
    o.ConfigInited = Bool("ConfigInited", false);
    // Must be known early: it decides the file associations, the default font size and the window
    // top below.
    out.FirstRun = !o.ConfigInited;
    o.StartupAction = Int("StartupAction", d.StartupAction);
    o.TemplateSongPath = Str("TemplateSongPath", "");
    o.AutoBackups = Bool("AutoBackups", d.AutoBackups);
    o.AutoBackupsMins = Int("AutoBackupsMins", d.AutoBackupsMins);

    // 2. A first run asks the desktop; otherwise the stored states count.
    if (out.FirstRun) {
        o.FileAssoc = DefaultFileAssocStates();
        if (ctx.CheckAssociations) ctx.CheckAssociations(o.FileAssoc);
    } else {
        // A missing key reads as "", which is not 14 characters long, so the states already in `o`
        // stay.
        GetFileAssocFromText(Str("FileAssoc", ""), o.FileAssoc);
    }

    // 3.
    o.ShortCuts = Str("ShortCuts", "");
    o.Priority = Int("Priority", d.Priority);

    // 4.
    const auto folderOr = [&](const std::string& path, const std::string& fallback) {
        // An empty path counts as not existing. The instrument folders then become
        // ctx.FallbackFolder, while the quick folders become empty.
        return FolderExists(path) ? path : fallback;
    };
    o.SamplesDir = folderOr(Str("SamplesDir", ctx.Folders.Samples()), ctx.FallbackFolder);
    o.OrnamentsDir = folderOr(Str("OrnamentsDir", ctx.Folders.Ornaments()), ctx.FallbackFolder);
    o.SamplesQuickDir = folderOr(Str("SamplesQuickDir", ""), "");
    o.OrnamentsQuickDir = folderOr(Str("OrnamentsQuickDir", ""), "");

    // 5.
    if (!ctx.Sync) {
        // These are left alone on a sync, so another instance's save does not change them in this
        // one.
        o.EnvelopeAsNote = Bool("EnvelopeAsNote", d.EnvelopeAsNote);
        o.SamToneShiftAsNote = Bool("SamToneShiftAsNote", d.SamToneShiftAsNote);
        o.OrnToneShiftAsNote = Bool("OrnToneShiftAsNote", d.OrnToneShiftAsNote);
        o.MoveBetweenPatrns = Bool("MoveBetweenPatrns", d.MoveBetweenPatrns);
        o.DupNoteParams = Bool("DupNoteParams", d.DupNoteParams);
        o.GlobalVolume = Int("GlobalVolume", d.GlobalVolume);
        o.ChanAllocIndex = Int("ChanAllocIndex", d.ChanAllocIndex);
        o.PanoramA = Int("PanoramA", d.PanoramA);
        o.PanoramB = Int("PanoramB", d.PanoramB);
        o.PanoramC = Int("PanoramC", d.PanoramC);
        o.LoopMode = Int("LoopMode", d.LoopMode);
    }

    // 6. The device settings change only while nothing plays.
    if (!ctx.Playing) {
        o.SampleRate = Int("SampleRate", d.SampleRate);
        o.SampleBit = Int("SampleBit", d.SampleBit);
        o.NumberOfChannels = Int("NumberOfChannels", d.NumberOfChannels);
        o.NumberOfBuffers = Int("NumberOfBuffers", d.NumberOfBuffers);
        o.BufLen_ms = Int("BufLen_ms", d.BufLen_ms);
        o.WODevice = Int("WODevice", d.WODevice);
    }

    // 7.
    if (!ctx.Playing || ctx.PlayerStopped) {
        // Less strict than the group above: these are also read while Playing is set, provided the
        // player is in its stopped state.
        o.DCType = Int("DCType", d.DCType);
        o.DCCutOff = Int("DCCutOff", d.DCCutOff);
        o.ChipType = Int("ChipType", d.ChipType);
        o.RenderEngine = Int("RenderEngine", d.RenderEngine);
    }

    // 8.
    o.ExportSampleRate = Int("ExportSampleRate", d.ExportSampleRate);
    o.ExportBitRate = Int("ExportBitRate", d.ExportBitRate);
    o.ExportChannels = Int("ExportChannels", d.ExportChannels);
    o.ExportChip = Int("ExportChip", d.ExportChip);
    o.ExportRepeats = Int("ExportRepeats", d.ExportRepeats);
    o.ExportPath = Str("ExportPath", "");
    o.FeaturesLevel = Int("FeaturesLevel", d.FeaturesLevel);
    o.DetectFeaturesLevel = Bool("DetectFeaturesLevel", d.DetectFeaturesLevel);
    o.BriskoModuleHeader = Bool("BriskoModuleHeader", d.BriskoModuleHeader);
    o.DetectModuleHeader = Bool("DetectModuleHeader", d.DetectModuleHeader);
    o.DefaultChipFreq = Int("DefaultChipFreq", d.DefaultChipFreq);
    o.ManualChipFreq = Int("ManualChipFreq", d.ManualChipFreq);
    o.DefaultIntFreq = Int("DefaultIntFreq", d.DefaultIntFreq);
    o.Filtering = Bool("Filtering", d.Filtering);
    o.FilterQ = Int("FilterQ", d.FilterQ);
    o.DefaultTable = Int("DefaultTable", d.DefaultTable);

    // 9. Oldest first, so that Recent0 ends up on top.
    o.Recent.Clear();
    for (int i = TRecentFiles::Count - 1; i >= 0; --i) {
        // The temporary string behind c_str() lives until the end of the full statement, long
        // enough for the lookup. Files that no longer exist are not added.
        const std::string f = Str(("Recent" + std::to_string(i)).c_str(), "");
        if (!f.empty() && FileExists(f)) o.Recent.Add(f);
    }

    // 10.
    out.DefaultFontSize = out.FirstRun ? DefaultFontSizeFor(ctx.Screen.Height) : 16;
    o.PositionSize = Int("PositionSize", d.PositionSize);
    if (!ctx.Sync) {
        PlaceWindow(ctx.Screen, out.DefaultFontSize, out.FirstRun, ini, o);
        o.WindowMaximized = Bool("WindowMaximized", d.WindowMaximized);
    }

    // 11. The face itself is chosen by the program, which knows the fonts.
    o.TrackFontName = Str("TrackFontName", d.TrackFontName);
    // Only the lower limit is applied here: 8 becomes 12, but 40 is stored as 40 and cut to 30 by
    // FontSizeUsed.
    o.TrackFontSize = std::max(12, Int("TrackFontSize", out.DefaultFontSize));
    o.TrackFontBold = Bool("TrackFontBold", d.TrackFontBold);

    // 12.
    o.Themes.clear();
    // The count sets which keys "0", "1" and so on are looked up. A number without an entry is
    // skipped, so later themes move up: with "0" and "2" present and a count of 3, the list holds
    // two.
    const int numThemes = Int("NumThemes", 0);
    for (int i = 0; i < numThemes; ++i)
        if (auto t = ini.Value(SectionThemes, std::to_string(i))) o.Themes.push_back(*t);
    o.ColorThemeName = Str("ColorThemeName", d.ColorThemeName);
    o.WinThemeIndex = Int("WinThemeIndex", d.WinThemeIndex);

    // 13.
    o.DecBaseLines = Bool("DecBaseLines", d.DecBaseLines);
    o.DecBaseNoise = Bool("DecBaseNoise", d.DecBaseNoise);
    o.DisableSeparators = Bool("DisableSeparators", d.DisableSeparators);
    o.HighlightSpeed = Bool("HighlightSpeed", d.HighlightSpeed);
    for (int i = 0; i < 3; ++i)
        o.ToolBar[static_cast<std::size_t>(i)] = Bool(("ToolBar" + std::to_string(i)).c_str(), true);
    o.DisableHints = Bool("DisableHints", d.DisableHints);
    o.DisableCtrlClick = Bool("DisableCtrlClick", d.DisableCtrlClick);
    o.DisableInfoWin = Bool("DisableInfoWin", d.DisableInfoWin);
    o.SampleBrowserVisible = Bool("SampleBrowserVisible", d.SampleBrowserVisible);
    o.OrnamentsBrowserVisible = Bool("OrnamentsBrowserVisible", d.OrnamentsBrowserVisible);
    return out;
}

// Starts from an empty TIniFile, so keys that are not written here do not carry over from an
// earlier file.
TIniFile SaveOptions(const TOptions& o) {
    TIniFile ini;
    const auto Int = [&](const char* key, int v) { ini.WriteInteger(SectionZK, key, v); };
    const auto Bool = [&](const char* key, bool v) { ini.WriteBool(SectionZK, key, v); };
    const auto Str = [&](const char* key, const std::string& v) { ini.WriteString(SectionZK, key, v); };

    // Written as true whatever `o` holds, so that the next load of this file is not a first run.
    // Version must go with it, or ApplyVersionRule would delete the file.
    Bool("ConfigInited", true);
    Str("Version", std::string(ConfigVersion));
    Int("StartupAction", o.StartupAction);
    Str("TemplateSongPath", o.TemplateSongPath);
    Str("SamplesDir", o.SamplesDir);
    Str("OrnamentsDir", o.OrnamentsDir);
    Str("SamplesQuickDir", o.SamplesQuickDir);
    Str("OrnamentsQuickDir", o.OrnamentsQuickDir);
    Bool("AutoBackups", o.AutoBackups);
    Int("AutoBackupsMins", o.AutoBackupsMins);
    Int("Priority", o.Priority);
    Int("ChanAllocIndex", o.ChanAllocIndex);
    Int("PanoramA", o.PanoramA);
    Int("PanoramB", o.PanoramB);
    Int("PanoramC", o.PanoramC);
    Int("DefaultChipFreq", o.DefaultChipFreq);
    Int("ManualChipFreq", o.ManualChipFreq);
    Int("DefaultIntFreq", o.DefaultIntFreq);
    Int("SampleRate", o.SampleRate);
    Int("SampleBit", o.SampleBit);
    Int("NumberOfChannels", o.NumberOfChannels);
    Int("BufLen_ms", o.BufLen_ms);
    Int("NumberOfBuffers", o.NumberOfBuffers);
    Int("WODevice", o.WODevice);
    Int("ChipType", o.ChipType);
    Int("RenderEngine", o.RenderEngine);
    Int("FeaturesLevel", o.FeaturesLevel);
    Bool("DetectFeaturesLevel", o.DetectFeaturesLevel);
    Bool("BriskoModuleHeader", o.BriskoModuleHeader);
    Bool("DetectModuleHeader", o.DetectModuleHeader);
    Int("ExportSampleRate", o.ExportSampleRate);
    Int("ExportBitRate", o.ExportBitRate);
    Int("ExportChannels", o.ExportChannels);
    Int("ExportChip", o.ExportChip);
    Int("ExportRepeats", o.ExportRepeats);
    Str("ExportPath", o.ExportPath);
    for (int i = 0; i < TRecentFiles::Count; ++i) Str(("Recent" + std::to_string(i)).c_str(), o.Recent[i]);
    Int("LoopMode", o.LoopMode);
    Int("GlobalVolume", o.GlobalVolume);
    Str("TrackFontName", o.TrackFontName);
    Str("FileAssoc", FileAssocToText(o.FileAssoc));
    Str("ShortCuts", o.ShortCuts);
    Int("TrackFontSize", o.TrackFontSize);
    Int("PositionSize", o.PositionSize);
    Bool("TrackFontBold", o.TrackFontBold);
    Bool("WindowMaximized", o.WindowMaximized);
    Int("DefaultTable", o.DefaultTable);
    // Without these keys in the file, PlaceWindow works out the default size and position at the
    // next load.
    if (!o.WindowMaximized) {
        Int("WindowX", o.WindowX);
        Int("WindowY", o.WindowY);
        Int("WindowWidth", o.WindowWidth);
        Int("WindowHeight", o.WindowHeight);
    }
    Bool("Filtering", o.Filtering);
    Int("FilterQ", o.FilterQ);
    Int("DCType", o.DCType);
    Int("DCCutOff", o.DCCutOff);
    Str("ColorThemeName", o.ColorThemeName);
    Bool("EnvelopeAsNote", o.EnvelopeAsNote);
    Bool("SamToneShiftAsNote", o.SamToneShiftAsNote);
    Bool("OrnToneShiftAsNote", o.OrnToneShiftAsNote);
    Bool("DecBaseLines", o.DecBaseLines);
    Bool("DecBaseNoise", o.DecBaseNoise);
    Bool("HighlightSpeed", o.HighlightSpeed);
    Bool("DupNoteParams", o.DupNoteParams);
    Bool("MoveBetweenPatrns", o.MoveBetweenPatrns);
    Bool("DisableSeparators", o.DisableSeparators);
    // LoadOptions reads no more themes than this count, so it has to match the entries written to
    // the Themes section at the end.
    Int("NumThemes", static_cast<int>(o.Themes.size()));
    Int("WinThemeIndex", o.WinThemeIndex);
    for (int i = 0; i < 3; ++i) Bool(("ToolBar" + std::to_string(i)).c_str(), o.ToolBar[static_cast<std::size_t>(i)]);
    Bool("DisableHints", o.DisableHints);
    Bool("DisableCtrlClick", o.DisableCtrlClick);
    Bool("DisableInfoWin", o.DisableInfoWin);
    Bool("SampleBrowserVisible", o.SampleBrowserVisible);
    Bool("OrnamentsBrowserVisible", o.OrnamentsBrowserVisible);
    for (std::size_t i = 0; i < o.Themes.size(); ++i) ini.WriteString(SectionThemes, std::to_string(i), o.Themes[i]);
    return ini;
}

// The table and the features level are brought into range here, so a hand-edited 7 for
// DefaultTable reaches the core as 4 and a FeaturesLevel of -1 as 0. The frequencies pass
// unchanged, and `o` keeps its raw values for saving.
TCoreSettings CoreSettingsOf(const TOptions& o) {
    TCoreSettings s;
    s.DefaultChipFreq = o.DefaultChipFreq;
    s.DefaultIntFreq = o.DefaultIntFreq;
    s.DefaultTable = std::clamp(o.DefaultTable, 0, 4);
    s.FeaturesLevel = std::clamp(o.FeaturesLevel, 0, 2);
    s.DetectFeaturesLevel = o.DetectFeaturesLevel;
    s.BriskoModuleHeader = o.BriskoModuleHeader;
    s.DetectModuleHeader = o.DetectModuleHeader;
    return s;
}

}  // namespace brisko
