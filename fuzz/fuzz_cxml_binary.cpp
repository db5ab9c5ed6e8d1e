// libFuzzer target for the keyed document's binary reader: any bytes must
// either load or raise CXMLFormatError, without crashing, leaking or
// allocating more than the input could justify; and whatever loads must
// write back to bytes that load to the same document again.

#include "core/CXML.h"
#include "core/Log.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Log lines would pile up in the start-up log (bounded, but each kept
    // line looks like a leak to the fuzzer and makes it scan the heap).
    Globals::setRemoteLogHandler([](const QString&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CXML doc;
    try {
        doc.loadFromString(bytes);
    } catch (const CXMLFormatError&) {
        return 0;
    }
    const QByteArray written = doc.SaveToString();
    CXML again;
    again.loadFromString(written);
    if (again.SaveToString() != written)
        std::abort();
    (void)doc.Clone();
    return 0;
}
