// Inputs the fuzzing of the importers found harmful once: each must load or
// be refused without harm, and a module that loads passes the module check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/fxmparams.h"
#include "formats/loader.h"
#include "testutil.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// As the fuzz target: the first byte chooses the format, the rest is the file.
constexpr const char* Names[] = {"a.fls", "a.gtr", "a.ftc", "a.sqt", "a.psc", "a.psm", "a.fxm", "a.ay"};

TEST(Importers2Fuzz, FoundInputsLoadWithoutHarm) {
    const std::string dir = test::FixturesDir() + "/formats/fuzz2";
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().filename().string());
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        const std::string data = ss.str();
        ASSERT_FALSE(data.empty());
        TFXMParamsOverride shorter;
        shorter.Given.Length = 5000;
        shorter.Given.LoopInterrupt = 0;
        TLoadOptions options;
        options.FXMParams = &shorter;
        const TLoadResult r = LoadTrackerModuleFromBytes(Names[static_cast<uint8_t>(data[0]) % std::size(Names)],
                                                         std::string_view(data).substr(1), options);
        if (r.Ok) {
            EXPECT_TRUE(CheckModule(r.Module));
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace brisko
