// Writes the example configuration file BENCH.CFG as Corvane saves it: the simulated reader's configuration of
// M100.TPL with the beeper off and an overflow time of 30 microseconds, so that a compare with the reader shows
// those two differences.
// Usage: example_bench_cfg [file]   (default: BENCH.CFG in the examples folder)

#include "ExampleReader.h"
#include "ScriptedUi.h"
#include "model/Template.h"

#include <iostream>

int main(int argc, char **argv)
{
    testsupport::ScriptedUi ui;
    TTemplate tpl(TemplateScope::Private);
    if (!tpl.LoadFromFile("M100.TPL", testsupport::ExampleFile(""))) {
        std::cerr << "cannot read " << testsupport::ExampleFile("M100.TPL") << "\n";
        return 1;
    }
    testsupport::ReaderConfigStore bench = testsupport::ExampleReaderConfiguration();
    bench.apply(testsupport::readerRecord("AA", 0x00));   // Beep: Off
    bench.apply(testsupport::readerRecord("AB", 0x15));   // Overflow: 30 us
    tpl.ApplyConfiguration(bench.records());
    ui.chooseFile(argc > 1 ? argv[1] : testsupport::ExampleFile("BENCH.CFG"));
    ui.answer(true);   // "Overwrite configuration?"
    tpl.SaveConfiguration();
    for (const std::string &warning : ui.warnings()) std::cerr << warning << "\n";
    return ui.warnings().empty() ? 0 : 1;
}
