/*
 * Derives what an editor window has to know about its file, and builds the backup paths, messages
 * and open lists that go with it. SetFileName works out the demo flag and the backup number
 * together, and SaveModuleBackup later reads both, so a path assigned straight to FileName leaves
 * them stale. The message and extension functions work on their arguments alone.
 */
#include "app/modulefile.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "app/demosongs.h"
#include "formats/filesys.h"

namespace brisko {

namespace fs = std::filesystem;

void TModuleFile::SetFileName(const std::string& path, const TFolders& folders) {
    FileName = path;
    DemoSong = IsDemoSongFile(path, folders.DemoSongs());
    BackupNumber = DemoSong ? 0 : path.empty() ? 1 : NextBackupNumber(path);
}

bool TModuleFile::IsTemplate(const TFolders& folders) const {
    if (FileName.empty()) return false;
    std::error_code ec;
    // Both sides are canonicalised so that two spellings of one path compare equal, and the
    // error_code overloads report a file system error without throwing.
    return fs::weakly_canonical(FileName, ec) == fs::weakly_canonical(folders.TemplateSong(), ec);
}

std::string TModuleFile::ShortName() const { return fs::path(FileName).filename().string(); }

std::string BackupPath(const TModuleFile& f) { return BackupFileName(f.FileName, f.BackupNumber); }

bool SaveModuleBackup(const TModuleFile& f, const TModule& first, const TModule* second, std::string& error) {
    if (f.FileName.empty() || f.DemoSong) return false;
    const TSaveResult r = SaveModuleFile(BackupPath(f), first, second, true);
    if (!r.Ok) error = r.ErrorText;
    return r.Ok;
}

std::string AlreadyOpenedMessage(const std::string& path) {
    return "Module \"" + fs::path(path).filename().string() + "\"is already opened.";
}

std::string FileNotFoundMessage(const std::string& path) { return "File not found: \"" + path + "\""; }

std::string SaveQuestion(const std::string& windowTitle) {
    return "Edition " + windowTitle + " is changed. Save it now?";
}

std::vector<std::string> FilesToOpen(const std::vector<std::string>& chosen) {
    const std::size_t n = std::min<std::size_t>(chosen.size(), MaxFilesOpenedAtOnce);
    // rend() lies just past the first file, so the last n reverse steps are the first n files
    // backwards: of 20 chosen, files 17 down to 1 are returned and 18 to 20 are dropped.
    return std::vector<std::string>(chosen.rend() - static_cast<std::ptrdiff_t>(n), chosen.rend());
}

bool IsModuleExtension(const std::string& path) {
    static constexpr std::array<std::string_view, 14> exts = {".zk2", ".pt1", ".pt2", ".pt3", ".stc", ".stp", ".sqt",
                                                              ".asc", ".psc", ".fls", ".gtr", ".ftc", ".psm", ".fxm"};
    // The table is in lower case with leading dots, so the match relies on LowerExtension giving
    // that form.
    const std::string e = LowerExtension(path);
    return std::find(exts.begin(), exts.end(), e) != exts.end();
}

bool IsThemeExtension(const std::string& path) { return LowerExtension(path) == ".zkt"; }

}  // namespace brisko
