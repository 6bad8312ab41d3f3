/*
 * Registers the program for music file types on a freedesktop system by writing a MIME package and
 * a desktop entry, and reads such files back to learn who claims a type. A row number from the
 * table links an extension, its state flag and its MIME type throughout. Writing and detection
 * share one helper for the glob text, so the program recognises its own package. No result is
 * cached: each query reads the files again.
 */
#include "app/config/fileassoc.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/config/folders.h"
#include "formats/filesys.h"

namespace brisko {

namespace fs = std::filesystem;

// The row order is also the order of the digits in the saved text, so inserting a row in the
// middle would shift the meaning of stored settings. Each extension must start with a dot, because
// FileAssocMimeType drops the first character.
const std::array<TFileAssocRow, FileAssocCount>& FileAssocRows() {
    static const std::array<TFileAssocRow, FileAssocCount> rows = {{
        {true, ".zk2", "BriskoTracker2", "BriskoTracker 2 module"},
        {true, ".zkt", "BriskoTracker2Theme", "BriskoTracker Color Theme"},
        {false, ".pt1", "ProTracker1", "ProTracker 1 module"},
        {false, ".pt2", "ProTracker2", "ProTracker 2 module"},
        {false, ".pt3", "ProTracker3", "ProTracker 3 module"},
        {false, ".ftc", "FastTracker", "Fast Tracker module"},
        {false, ".stc", "SoundTracker1", "SoundTracker 1.X module"},
        {false, ".stp", "SoundTrackerPro", "SoundTracker Pro module"},
        {false, ".asc", "ASCSoundMaster", "ASC Sound Master module"},
        {false, ".fls", "FlashTracker", "Flash Tracker module"},
        {false, ".gtr", "GlobalTracker", "Global Tracker module"},
        {false, ".psc", "ProSoundCreator", "Pro Sound Creator module"},
        {false, ".psm", "ProSoundMaker", "Pro Sound Maker module"},
        {false, ".sqt", "SQTracker", "SQ-Tracker module"},
    }};
    return rows;
}

TFileAssocStates DefaultFileAssocStates() {
    TFileAssocStates s{};
    for (int i = 0; i < FileAssocCount; ++i) s[static_cast<std::size_t>(i)] = FileAssocRows()[static_cast<std::size_t>(i)].DefaultState;
    return s;
}

void GetFileAssocFromText(std::string_view text, TFileAssocStates& states) {
    // Text of another length leaves the states untouched, so the caller should fill them
    // beforehand, for instance with the defaults.
    if (text.size() != FileAssocCount) return;
    // Any character other than '1' counts as off.
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = text[i] == '1';
}

std::string FileAssocToText(const TFileAssocStates& states) {
    std::string s;
    for (bool b : states) s += b ? '1' : '0';
    return s;
}

// Row 0, ".zk2", gives "application/x-brisko-zk2". The row is not range-checked.
std::string FileAssocMimeType(int row) {
    return "application/x-brisko-" + std::string(FileAssocRows()[static_cast<std::size_t>(row)].Extension.substr(1));
}

TDesktopPaths DesktopPathsFromEnvironment() {
    TDesktopPaths p;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute path is accepted; an empty or relative value falls back to the folder under
    // HOME.
    if (dataHome && *dataHome == '/') p.DataHome = dataHome;
    else p.DataHome = std::string(home ? home : "/tmp") + "/.local/share";
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t pos = 0;
    // Empty pieces are skipped, so "/a::/b" yields "/a" and "/b". After the last piece pos becomes
    // size + 1, which ends the loop.
    while (pos <= list.size()) {
        std::size_t end = list.find(':', pos);
        if (end == std::string::npos) end = list.size();
        if (end > pos) p.SystemData.push_back(list.substr(pos, end - pos));
        pos = end + 1;
    }
    return p;
}

namespace {

// The closing quote is part of the searched text, so ".pt1" does not match a longer extension that
// begins the same way.
std::string GlobAttribute(int row) {
    return "pattern=\"*" + std::string(FileAssocRows()[static_cast<std::size_t>(row)].Extension) + "\"";
}

bool FileClaims(const std::string& path, int row) {
    const auto text = ReadWholeFile(path);
    // A file that yields no text counts as claiming nothing.
    return text && text->find(GlobAttribute(row)) != std::string::npos;
}

std::vector<std::string> OtherMimePackages(const TDesktopPaths& paths) {
    std::vector<std::string> files;
    std::vector<std::string> folders{paths.DataHome + "/mime/packages"};
    for (const std::string& d : paths.SystemData) folders.push_back(d + "/mime/packages");
    // Both paths are normalised before comparing, so a doubled slash cannot make our own package
    // look like a foreign one.
    const std::string ours = fs::path(paths.MimePackage()).lexically_normal().string();
    for (const std::string& folder : folders) {
        std::error_code ec;
        // The error code overloads keep a missing or unreadable folder from throwing; the scan
        // simply goes on with the next folder.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string f = it->path().lexically_normal().string();
            if (f != ours && it->path().extension() == ".xml") files.push_back(f);
        }
    }
    return files;
}

// The table texts go into the XML unescaped, so a description must not contain "&" or "<".
std::string MimePackageText(const TFileAssocStates& states) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (int i = 0; i < FileAssocCount; ++i) {
        if (!states[static_cast<std::size_t>(i)]) continue;
        const TFileAssocRow& r = FileAssocRows()[static_cast<std::size_t>(i)];
        s += "  <mime-type type=\"" + FileAssocMimeType(i) + "\">\n";
        s += "    <comment>" + std::string(r.Description) + "</comment>\n";
        s += "    <glob " + GlobAttribute(i) + "/>\n";
        s += "  </mime-type>\n";
    }
    return s + "</mime-info>\n";
}

std::string DesktopEntryText(const TFileAssocStates& states, const std::string& program) {
    std::string types;
    for (int i = 0; i < FileAssocCount; ++i)
        if (states[static_cast<std::size_t>(i)]) types += FileAssocMimeType(i) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brisko Tracker\n"
           "Comment=Music editor for the AY-3-8910 and YM2149 sound chips\n"
           "Exec=\"" + program + "\" %F\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Music;\n"
           "MimeType=" + types + "\n";
}

}  // namespace

// Both files are needed: the package ties the extension to a type, and the desktop entry ties the
// type to the program.
bool IsBriskoFileAssociation(const TDesktopPaths& paths, int row) {
    return FileClaims(paths.MimePackage(), row) && FileExists(paths.DesktopEntry());
}

bool IsFileAssociationExists(const TDesktopPaths& paths, int row) {
    for (const std::string& f : OtherMimePackages(paths))
        if (FileClaims(f, row)) return true;
    return false;
}

// Only switches rows off, and only where another package claims the extension and we do not. A row
// we already hold stays as it was, even if others claim it too.
void CheckFileAssociations(const TDesktopPaths& paths, TFileAssocStates& states) {
    for (int i = 0; i < FileAssocCount; ++i)
        if (IsFileAssociationExists(paths, i) && !IsBriskoFileAssociation(paths, i))
            states[static_cast<std::size_t>(i)] = false;
}

// Compares the wanted states with what is on disk and stops at the first mismatch.
bool FileAssociationsDiffer(const TDesktopPaths& paths, const TFileAssocStates& states) {
    for (int i = 0; i < FileAssocCount; ++i)
        if (states[static_cast<std::size_t>(i)] != IsBriskoFileAssociation(paths, i)) return true;
    return false;
}

bool WriteFileAssociations(const TDesktopPaths& paths, const TFileAssocStates& states, const std::string& program,
                           std::string& error) {
    bool any = false;
    for (bool b : states) any = any || b;
    std::error_code ec;
    // With no row selected both files are removed. Removal errors are ignored, so files that were
    // never there still count as success.
    if (!any) {
        fs::remove(paths.MimePackage(), ec);
        fs::remove(paths.DesktopEntry(), ec);
        return true;
    }
    // The folders must exist before the files are written, and a fresh user account may lack them.
    if (!EnsureFolder(fs::path(paths.MimePackage()).parent_path().string()) ||
        !EnsureFolder(fs::path(paths.DesktopEntry()).parent_path().string())) {
        error = "Cannot create the folders under " + paths.DataHome;
        return false;
    }
    // The package goes first; if that write fails, the desktop entry is left as it was and the
    // result is false.
    return WriteFileAtomically(paths.MimePackage(), MimePackageText(states), error) &&
           WriteFileAtomically(paths.DesktopEntry(), DesktopEntryText(states, program), error);
}

}  // namespace brisko
