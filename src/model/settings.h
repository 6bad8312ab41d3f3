#pragma once
// The configuration values the core reads. The desktop program fills this
// from config.ini; the command-line tool and the tests use the defaults.

namespace brisko {

struct TCoreSettings {
    int DefaultChipFreq = 1750000;
    int DefaultIntFreq = 48828;
    int DefaultTable = 2;
    int FeaturesLevel = 1;
    bool DetectFeaturesLevel = true;
    bool BriskoModuleHeader = true;
    bool DetectModuleHeader = true;
};

}  // namespace brisko
