#pragma once
// Helpers of the importer tests: module files written by hand as annotated
// hex, and reading them the way the loader does.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/readers.h"
#include "model/module.h"
#include "model/settings.h"

namespace brisko::test {

// Reads fixtures/formats/<name>: two-digit hex bytes, "@hhhh" moves the
// write position, "text" in double quotes puts its characters, and '#'
// starts a comment to the end of the line. The buffer's length is the end
// of the highest byte written (or the value of a "=hhhh" line).
TModuleBuffer HexFixture(const std::string& name);
// The used part of a buffer as file bytes.
std::string Bytes(const TModuleBuffer& buf);
// fixtures/formats/fxm/song.hex with three channels whose transpositions
// climb at rates that meet again only after far more than the longest
// music: the length search finds no repeat.
std::string FXMNeverRepeats();

struct TImported {
    bool Ok = false;       // the reader accepted the data
    std::string Error;     // the reader's refusal
    bool Checked = false;  // the module check passed
    TModule Module;
};

// Runs `reader` on a module made with the defaults, then the module check and
// the clean-up of every load.
TImported Import(TModuleReader reader, const TModuleBuffer& buf, const TCoreSettings& settings = {});

// The module compiled to PT3 and read back the way a load reads it; false,
// with the reason, when either step fails.
bool ThroughPT3(const TModule& m, TModule& back, std::string& why);

// The files of the corpus folders, sorted; none when the corpus is absent (a
// folder it lacks is passed over).
std::vector<std::filesystem::path> CorpusFiles(std::initializer_list<const char*> folders);

// The text form keeps everything an import produces; it writes every
// sample and ornament slot (an absent one comes back empty) and trims titles.
void ExpectSameThroughText(const TModule& m, const TModule& back);

// One channel cell of an imported pattern.
inline const TChannelLine& Cell(const TModule& m, int pattern, int line, int channel) {
    return m.Patterns[pattern]->Items[static_cast<std::size_t>(line)].Channel[static_cast<std::size_t>(channel)];
}

}  // namespace brisko::test
