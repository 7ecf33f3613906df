/*
 * Supplies the example reader for tests: the path of files in the examples folder, the
 * configuration the simulated reader holds, and a ReaderSim set up with that configuration, one
 * custom command and a LoaderSim. That LoaderSim has the device's line speed and its version,
 * erase and run commands with their replies.
 */
#include "ExampleReader.h"

#include "ReaderConfigStore.h"

namespace testsupport {

std::string ExampleFile(const std::string &name) { return std::string(CORVANE_EXAMPLES_DIR) + "/" + name; }

ReaderConfigStore ExampleReaderConfiguration()
{
    ReaderConfigStore records {readerRecord("AA", 1),   readerRecord("AB", 0x14), readerRecord("BA", 'T'),
                               readerRecord("BB", 'o'), readerRecord("BC", ' '),  readerRecord("BD", '\r'),
                               readerRecord("BE", 0x20), readerRecord("BF", 0x03)};
    // Ten more records, "CA" through "LA", are each set to 2 after the eight initial records.
    for (char page = 'C'; page <= 'L'; ++page) records.apply(readerRecord(std::string {page, 'A'}, 2));
    return records;
}

std::shared_ptr<LoaderSim> MakeExampleReader(ReaderSim &sim)
{
    sim.setFactory(ExampleReaderConfiguration());
    // CustomBtn1 of CORVANE.INI.
    sim.addCustomCommand("\x1B[V", "M100 V1.2\r\n");
    // The device M100 of TARSEL.INI: its line settings and commands.
    auto loader = std::make_shared<LoaderSim>();
    loader->setLoaderBaud(19200);
    loader->setVersionCommand("V\r", "M100 V1.2");
    loader->setEraseCommand("X\r", "EEPROM ERASED");
    loader->setRunCommand("R\r", "RUN");
    sim.setLoader(loader);
    return loader;
}

} // namespace testsupport
