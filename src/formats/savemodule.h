#pragma once
// Saving modules: the text or PT3 form of one module or a TurboSound pair,
// written through a temporary file so that a failed save never destroys the
// old file, and the names of saved files and backups.
#include <string>
#include <string_view>

#include "model/module.h"

namespace brisko {

struct TSaveResult {
    bool Ok = false;         // the file was written
    std::string ErrorTitle;  // message box title of a failure or warning
    std::string ErrorText;
    // A pair saved as PT3 whose second module did not fit: the file holds the
    // first module only, and ErrorTitle/ErrorText say why.
    bool SecondDropped = false;
};

// The bytes of a module file. `first` is the module of chip 1 of a pair.
// Text: both modules, the second appended. PT3: the first module, then, for
// a pair, the second and the 16-byte footer. `fileName` is the caption of
// the size message.
TSaveResult ComposeModuleFile(const TModule& first, const TModule* second, bool text, std::string_view fileName,
                              std::string& bytes);

// Writes the file: a read-only file is made writable first (or the save
// fails with "File \"name\" is read only."), and the data goes to a
// temporary file that replaces the old one only when complete.
TSaveResult SaveModuleFile(const std::string& path, const TModule& first, const TModule* second, bool text);

// `path` with its extension replaced by ".zk2" (text) or ".pt3".
std::string SaveFileName(const std::string& path, bool text);

// "<folder>/<name cut before any " ver "> ver NNN.zk2".
std::string BackupFileName(const std::string& path, int number);
// The smallest backup number from 1 to 10000 whose file does not exist yet,
// or 1 when all do.
int NextBackupNumber(const std::string& path);

}  // namespace brisko
