#pragma once
// Every setting of config.ini with its default, the version rule, the
// reading rules (first run, a re-read for another instance, what stays while
// playback runs) and the writing order.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/fileassoc.h"
#include "app/config/folders.h"
#include "app/config/inifile.h"
#include "app/config/recentfiles.h"
#include "model/settings.h"

namespace brisko {

inline constexpr std::string_view ConfigVersion = "2.6 dev 20";
inline constexpr std::string_view SectionZK = "ZK";
inline constexpr std::string_view SectionThemes = "Themes";

enum TStartupAction : int { StartupTemplate = 0, StartupNewModule = 1, StartupNothing = 2 };
enum TLoopMode : int { LoopNone = 0, LoopSong = 1, LoopAll = 2 };

struct TOptions {
    bool ConfigInited = false;
    int StartupAction = StartupNewModule;
    std::string TemplateSongPath;
    std::string SamplesDir;  // empty until read: the documents folder's
    std::string OrnamentsDir;
    std::string SamplesQuickDir;
    std::string OrnamentsQuickDir;
    bool AutoBackups = true;
    int AutoBackupsMins = 1;
    int Priority = 32;
    int ChanAllocIndex = 1;
    int PanoramA = 64, PanoramB = 128, PanoramC = 192;
    int DefaultChipFreq = 1750000;
    int ManualChipFreq = 0;
    int DefaultIntFreq = 48828;
    int SampleRate = 44100;
    int SampleBit = 16;
    int NumberOfChannels = 2;
    int BufLen_ms = 100;
    int NumberOfBuffers = 3;
    int WODevice = 0;
    int ChipType = 2;
    int RenderEngine = 2;
    int FeaturesLevel = 1;
    bool DetectFeaturesLevel = true;
    bool BriskoModuleHeader = true;
    bool DetectModuleHeader = true;
    int ExportSampleRate = 1;
    int ExportBitRate = 0;
    int ExportChannels = 1;
    int ExportChip = 1;
    int ExportRepeats = 0;
    std::string ExportPath;
    TRecentFiles Recent;
    int LoopMode = LoopSong;
    int GlobalVolume = 56;
    std::string TrackFontName = "Consolas";
    TFileAssocStates FileAssoc = DefaultFileAssocStates();
    std::string ShortCuts;  // empty: the default key table
    int TrackFontSize = 16;
    int PositionSize = 2;
    bool TrackFontBold = false;
    bool WindowMaximized = false;
    int DefaultTable = 2;
    int WindowX = 0, WindowY = 0, WindowWidth = 624, WindowHeight = 900;
    bool Filtering = true;
    int FilterQ = 64;
    int DCType = 1;
    int DCCutOff = 3;
    std::string ColorThemeName = "Default";
    bool EnvelopeAsNote = false;
    bool SamToneShiftAsNote = false;
    bool OrnToneShiftAsNote = false;
    bool DecBaseLines = false;
    bool DecBaseNoise = false;
    bool HighlightSpeed = false;
    bool DupNoteParams = false;
    bool MoveBetweenPatrns = true;
    bool DisableSeparators = false;
    std::vector<std::string> Themes;  // configuration texts of the theme list
    int WinThemeIndex = 0;
    std::array<bool, 3> ToolBar{true, true, true};
    bool DisableHints = false;
    bool DisableCtrlClick = false;
    bool DisableInfoWin = false;
    bool SampleBrowserVisible = true;
    bool OrnamentsBrowserVisible = true;

    // Values as the program uses them: brought into their ranges where an
    // outside value could not work.
    int BackupMinutes() const;
    int ChipTypeUsed() const { return ChipType == 1 ? 1 : 2; }
    int FontSizeUsed() const;
};

// The monitor and its work area (the screen without panels), in pixels.
struct TScreenArea {
    int Left = 0, Top = 0, Width = 1920, Height = 1040;
    int MonitorWidth = 1920, MonitorHeight = 1080;
};

struct TLoadContext {
    TFolders Folders;
    TScreenArea Screen;
    bool Sync = false;           // re-read because another instance saved
    bool Playing = false;        // playback is running
    bool PlayerStopped = true;   // the player is in its stopped state
    std::string FallbackFolder;  // replaces an instrument folder that does not exist
    // Computes the association states on a first run (none: the defaults).
    std::function<void(TFileAssocStates&)> CheckAssociations;
};

struct TLoadOutcome {
    bool FirstRun = false;
    int DefaultFontSize = 16;
};

// Deletes config.ini when its Version is not exactly ConfigVersion (or it
// has none). True when the file was deleted.
bool ApplyVersionRule(const std::string& iniPath);

// Clears the read-only state of an existing config.ini; false when it stays
// read-only.
bool MakeConfigWritable(const std::string& iniPath);

// Reads the settings into `o`; keys that a sync or running playback leaves
// alone keep the values `o` already has.
TLoadOutcome LoadOptions(const TIniFile& ini, const TLoadContext& ctx, TOptions& o);

// Every key in its order, then the themes. The window geometry is left out
// while the window is maximized.
TIniFile SaveOptions(const TOptions& o);

// The default font size and window top of a first run, by the work area's height.
int DefaultFontSizeFor(int workAreaHeight);
int FirstRunWindowTop(int workAreaHeight, int unchanged);
// Default geometry, re-centred when it lies off the monitor.
void PlaceWindow(const TScreenArea& s, int defaultFontSize, bool firstRun, const TIniFile& ini, TOptions& o);

// The editor font face: `name` when available, else "Consolas", else
// "Courier New"; a face that is not usable is replaced by the first usable
// of "Consolas", "Lucida Console", "Courier New".
std::string ChooseTrackFont(const std::string& name, const std::function<bool(const std::string&)>& available,
                            const std::function<bool(const std::string&)>& usable);

// The settings the core reads.
TCoreSettings CoreSettingsOf(const TOptions& o);

}  // namespace brisko
