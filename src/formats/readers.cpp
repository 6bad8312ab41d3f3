#include "formats/readers.h"

#include "formats/importers.h"
#include "formats/importers2.h"
#include "formats/pt3.h"

namespace brisko {
namespace {

// One row per binary format, in the order of the format codes; the loader
// looks a row up by its code, so the order only keeps the table readable.
// Importers add their row here.
const TReaderRow Readers[] = {
    {0, nullptr, nullptr},  // the text reader is called on the file itself
    {1, ReadSoundTrackerModule, nullptr},
    {2, ReadAscSoundMasterModule, nullptr},
    {4, ReadSoundTrackerProModule, nullptr},
    {5, ReadProSoundCreatorModule, nullptr},
    {6, ReadFlashTrackerModule, PrepareFlashTrackerModule},
    {7, ReadFastTrackerModule, nullptr},
    {8, ReadProTracker1Module, nullptr},
    {9, ReadProTracker2Module, nullptr},
    {10, ReadPT3, nullptr},
    {11, ReadSQTrackerModule, PrepareSQTrackerModule},
    {12, ReadGlobalTrackerModule, nullptr},
    {13, ReadFuxoftAYLanguage, nullptr},
    {14, ReadProSoundMakerModule, nullptr},
};

}  // namespace

std::span<const TReaderRow> ReaderTable() { return Readers; }

const TReaderRow* FindReader(int code) {
    for (const TReaderRow& r : Readers)
        if (r.Code == code && r.Read) return &r;
    return nullptr;
}

}  // namespace brisko
