#pragma once
// Whole-file reading and safe writing (temporary file in the same folder,
// renamed over the target only when complete).
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// The file's bytes, or nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes `data` to `path` through "<path>.tmp" and a rename. On failure the
// old file is untouched, no temporary file is left, and `error` says why.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error);

bool FileExists(const std::string& path);

// Lower-case extension with the dot (".pt3"), empty when there is none.
std::string LowerExtension(const std::string& path);

}  // namespace brisko
