// The Fuxoft AY Language conversion parameters on the command line.
#include <gtest/gtest.h>

#include <fstream>

#include "clitest.h"
#include "formats/fxmparams.h"
#include "formats/importtest.h"
#include "testutil.h"

namespace brisko::cli {
namespace {

// The temporary stream is destroyed at the end of its statement, so the file is flushed and closed
// before a command opens the returned path.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = test::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The value of one "Name:   value" line of `brisko info`.
std::string InfoField(const std::string& out, const std::string& name) {
    // The first match wins, so the name must not also end an earlier label. An absent field gives
    // an empty string.
    const std::size_t at = out.find(name + ":");
    if (at == std::string::npos) return {};
    const std::size_t from = out.find_first_not_of(' ', at + name.size() + 1);
    return out.substr(from, out.find('\n', from) - from);
}

TEST(FXMOptions, OverrideTheProposalsAndAreNeededWithoutARepeat) {
    const std::string song = WriteFile("song.fxm", test::Bytes(test::HexFixture("fxm/song.hex")));
    TRun r = Brisko({"info", song});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_EQ(InfoField(r.Out, "Speed"), "8");  // the proposed tempo
    r = Brisko({"info", song, "--fxm-tempo", "5"});
    ASSERT_EQ(r.Status, ExitOk) << r.Err;
    EXPECT_EQ(InfoField(r.Out, "Speed"), "5");

    // A tempo of 0 parses as an integer but is refused as a value, and the message is compared
    // whole. The "x" below already fails as a number, with an error that names the option.
    EXPECT_EQ(Brisko({"info", song, "--fxm-tempo", "0"}).Err,
              "Brisko Tracker: " + std::string(FXMParamsInvalid) + "\n");
    r = Brisko({"info", song, "--fxm-andsix", "x"});
    EXPECT_NE(r.Status, ExitOk);
    EXPECT_NE(r.Err.find("--fxm-andsix must be an integer"), std::string::npos) << r.Err;

    // A song that never repeats offers no length to propose, so info fails and its message names
    // the two options to give. With both given, the same file loads.
    const std::string endless = WriteFile("endless.fxm", test::FXMNeverRepeats());
    r = Brisko({"info", endless});
    EXPECT_NE(r.Status, ExitOk);
    EXPECT_NE(r.Err.find(FXMLengthUnknown), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("--fxm-length N --fxm-loop N"), std::string::npos) << r.Err;
    r = Brisko({"info", endless, "--fxm-length", "200", "--fxm-loop", "0"});
    EXPECT_EQ(r.Status, ExitOk) << r.Err;
}

}  // namespace
}  // namespace brisko::cli
