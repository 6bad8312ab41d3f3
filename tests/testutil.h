#pragma once
// Helpers shared by the test programs.
#include <string>

namespace brisko::test {

// Folder of the third-party corpus, or empty when it is not beside the checkout.
std::string CorpusDir();
std::string FixturesDir();
std::string SourceDir();
// A fresh empty folder for one test's files.
std::string TempDir();

}  // namespace brisko::test
