#include "formats/trfuncs.h"

namespace brisko {

std::string TTextReadResult::Title() const { return std::string(TextLoaderErrorTitle); }
std::string TTextReadResult::Message() const { return "Module not found"; }
TTextReadResult ReadTextModule(std::string_view, TModule&, const TCoreSettings&) { return {TextModuleNotFound, 0, {}, {}}; }
std::string WriteTextModule(const TModule&, bool) { return {}; }
std::string WriteTextModuleFile(const TModule&, const TModule*) { return {}; }
std::string FormatPatternLine(const TPatternLine&, const TPatternLineFormat&) { return {}; }
bool ParsePatternLine(std::string_view, TPatternLine&, int, bool) { return false; }
std::string FormatSampleTick(const TSampleTick&, bool) { return {}; }
void ParseSampleLines(const std::vector<std::string_view>&, TSample&, bool) {}
std::string FormatOrnament(const TOrnament&) { return {}; }
bool ParseOrnamentLine(std::string_view, TOrnament&) { return false; }

}  // namespace brisko
