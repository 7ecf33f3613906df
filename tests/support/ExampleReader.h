#pragma once
// The reader of the examples folder: its INI, device template and configuration file, and the configuration
// that the simulated reader holds for that template.

#include "ReaderConfigStore.h"
#include "ReaderSim.h"

#include <string>

namespace testsupport {

// The path of a file in the examples folder.
std::string ExampleFile(const std::string &name);

// The configuration the simulated reader holds: a value for every parameter of M100.TPL.
ReaderConfigStore ExampleReaderConfiguration();

// Gives the simulator the example reader's configuration (factory, EEPROM and RAM), custom command and loader;
// answers the loader.
std::shared_ptr<LoaderSim> MakeExampleReader(ReaderSim &sim);

} // namespace testsupport
