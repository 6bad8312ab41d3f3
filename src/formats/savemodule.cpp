/*
 * Turns one module or a pair into the bytes of a text or PT3 file and puts them on disk.
 * SaveModuleFile makes the target writable, lets ComposeModuleFile build the whole content in
 * memory, and only then calls WriteFileAtomically, so a compile error leaves the old content
 * alone. A result can be Ok and still carry a message, when the second module was dropped.
 */
#include "formats/savemodule.h"

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "formats/filesys.h"
#include "formats/loader.h"
#include "formats/pt3.h"
#include "formats/trfuncs.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PT3Tag = "PT3!";
constexpr int MaxBackupNumber = 10000;

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

TSaveResult Failed(std::string title, std::string text) {
    TSaveResult r;
    r.ErrorTitle = std::move(title);
    r.ErrorText = std::move(text);
    return r;
}

void Append(std::string& bytes, const std::vector<uint8_t>& data) {
    bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
}

// A read-only file loses its read-only state before it is replaced.
bool MakeWritable(const std::string& path) {
    std::error_code ec;
    // A path that does not exist needs no change. exists() also gives false on an error, which is
    // then left to the write to report.
    if (!fs::exists(path, ec)) return true;
    if (::access(path.c_str(), W_OK) == 0) return true;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    // The owner bit helps only if this process runs as the owner, so access is tested again.
    return !ec && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

TSaveResult ComposeModuleFile(const TModule& first, const TModule* second, bool text, std::string_view fileName,
                              std::string& bytes) {
    bytes.clear();
    if (text) {
        bytes = WriteTextModuleFile(first, second);
        return {true, {}, {}, false};
    }
    const TPT3Compiled one = CompilePT3(first);
    if (!one.Ok) return Failed(std::string(fileName), one.Error);
    Append(bytes, one.Bytes);
    if (!second) return {true, {}, {}, false};

    const TPT3Compiled two = CompilePT3(*second);
    // The footer holds 16-bit lengths.
    const bool fits = two.Ok && one.Bytes.size() <= 0xFFFF && two.Bytes.size() <= 0xFFFF;
    // Only the second module is given up: `bytes` already holds the first, so Ok stays true and
    // the caller still writes it. A first module above 65535 bytes lands here too, since the
    // footer could not hold its length.
    if (!fits) {
        TSaveResult r = Failed(std::string(fileName), two.Ok ? std::string(PT3SizeLimitMessage) : two.Error);
        r.Ok = true;
        r.SecondDropped = true;
        return r;
    }
    Append(bytes, two.Bytes);
    Append(bytes, TurboSoundFooter(PT3Tag, static_cast<uint16_t>(one.Bytes.size()), PT3Tag,
                                   static_cast<uint16_t>(two.Bytes.size())));
    return {true, {}, {}, false};
}

TSaveResult SaveModuleFile(const std::string& path, const TModule& first, const TModule* second, bool text) {
    if (!MakeWritable(path)) return Failed(std::string(ProductName), "File \"" + BaseName(path) + "\" is read only.");
    std::string bytes;
    TSaveResult r = ComposeModuleFile(first, second, text, BaseName(path), bytes);
    if (!r.Ok) return r;
    std::string error;
    if (!WriteFileAtomically(path, bytes, error))
        return Failed(std::string(ProductName), "Can't write file \"" + path + "\": " + error);
    return r;
}

std::string SaveFileName(const std::string& path, bool text) {
    return fs::path(path).replace_extension(text ? ".zk2" : ".pt3").string();
}

std::string BackupFileName(const std::string& path, int number) {
    const fs::path p(path);
    std::string stem = p.stem().string();
    // The old number is cut off so that names do not pile up: "song ver 003.zk2" with number 4
    // gives "song ver 004.zk2".
    if (const std::size_t ver = stem.find(" ver "); ver != std::string::npos) stem.resize(ver);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.3d", number);
    return (p.parent_path() / (stem + " ver " + digits + ".zk2")).string();
}

int NextBackupNumber(const std::string& path) {
    for (int n = 1; n <= MaxBackupNumber; ++n)
        if (!FileExists(BackupFileName(path, n))) return n;
    return 1;
}

}  // namespace brisko
