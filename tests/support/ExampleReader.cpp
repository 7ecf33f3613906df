#include "ExampleReader.h"

#include "ReaderConfigStore.h"

namespace testsupport {

std::string ExampleFile(const std::string &name) { return std::string(CORVANE_EXAMPLES_DIR) + "/" + name; }

ReaderConfigStore ExampleReaderConfiguration()
{
    ReaderConfigStore records {readerRecord("AA", 1),   readerRecord("AB", 0x14), readerRecord("BA", 'T'),
                               readerRecord("BB", 'o'), readerRecord("BC", ' '),  readerRecord("BD", '\r'),
                               readerRecord("BE", 0x20), readerRecord("BF", 0x03)};
    for (char page = 'C'; page <= 'L'; ++page) records.apply(readerRecord(std::string {page, 'A'}, 2));
    return records;
}

void MakeExampleReader(ReaderSim &sim)
{
    sim.setFactory(ExampleReaderConfiguration());
    // CustomBtn1 of CORVANE.INI.
    sim.addCustomCommand("\x1B[V", "M100 V1.2\r\n");
}

} // namespace testsupport
