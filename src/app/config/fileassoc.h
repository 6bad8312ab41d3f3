#pragma once
// The file types the program can be made the opener of: 14 rows, each with
// a state ("1" associate, "0" not), an extension, a type name and a
// description. On the desktop an association is a MIME type per extension
// (a shared-mime-info package) and a desktop entry that lists the types.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

struct TFileAssocRow {
    bool DefaultState;
    std::string_view Extension;  // with the dot
    std::string_view TypeName;
    std::string_view Description;
};

inline constexpr int FileAssocCount = 14;
const std::array<TFileAssocRow, FileAssocCount>& FileAssocRows();

using TFileAssocStates = std::array<bool, FileAssocCount>;
TFileAssocStates DefaultFileAssocStates();

// The 14 state characters; a text of any other length leaves `states` as it was.
void GetFileAssocFromText(std::string_view text, TFileAssocStates& states);
std::string FileAssocToText(const TFileAssocStates& states);

// MIME type of a row ("application/x-brisko-zk2").
std::string FileAssocMimeType(int row);

// Where the desktop integration lives: $XDG_DATA_HOME (default
// ~/.local/share) and the system data folders to look through for types
// that belong to other programs.
struct TDesktopPaths {
    std::string DataHome;
    std::vector<std::string> SystemData;
    std::string MimePackage() const { return DataHome + "/mime/packages/brisko-tracker.xml"; }
    std::string DesktopEntry() const { return DataHome + "/applications/brisko-tracker.desktop"; }
};
TDesktopPaths DesktopPathsFromEnvironment();

// The extension is ours: our MIME package claims it.
bool IsBriskoFileAssociation(const TDesktopPaths& paths, int row);
// Another program's MIME package (user or system) claims the extension.
bool IsFileAssociationExists(const TDesktopPaths& paths, int row);
// First run: rows that another program claims become "0".
void CheckFileAssociations(const TDesktopPaths& paths, TFileAssocStates& states);
// Whether the files on disk disagree with the states.
bool FileAssociationsDiffer(const TDesktopPaths& paths, const TFileAssocStates& states);
// Writes the MIME package and the desktop entry for the rows in state "1"
// (both are removed when no row is). `program` is the executable's path.
// False with `error` when a file cannot be written.
bool WriteFileAssociations(const TDesktopPaths& paths, const TFileAssocStates& states, const std::string& program,
                           std::string& error);

}  // namespace brisko
