#include "formats/readers.h"

namespace brisko {
namespace {

// Importers add their row here.
const TReaderRow Readers[] = {
    {0, nullptr, nullptr},  // the text reader is called on the file itself
};

}  // namespace

std::span<const TReaderRow> ReaderTable() { return Readers; }

const TReaderRow* FindReader(int code) {
    for (const TReaderRow& r : Readers)
        if (r.Code == code && r.Read) return &r;
    return nullptr;
}

}  // namespace brisko
