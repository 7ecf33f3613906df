// The files of examples/ show what the README says of them: compared with the simulated reader's configuration,
// BENCH.CFG sets every parameter of M100.TPL, two of them to other values.

#include "ExampleReader.h"
#include "TemplateFixture.h"
#include "model/CfgFile.h"

namespace {

// "name: value text" of every parameter, in page and entry order.
std::vector<std::string> ParameterValues(const TTemplate &tpl)
{
    std::vector<std::string> values;
    for (int32_t p = 0; p < tpl.PageCount(); ++p)
        for (int32_t e = 0; e < tpl.Pages(p).Count(); ++e) {
            const TTplEnt &entry = tpl.Pages(p).Entries(e);
            if (entry.Kind == trEnt) values.push_back(entry.Name.str() + ": " + entry.ValueText.str());
        }
    return values;
}

} // namespace

class ExampleFiles : public TemplateFixture {};

TEST_F(ExampleFiles, TheBenchFileSetsEveryParameterAndTwoOtherThanTheReader)
{
    TTemplate tpl(TemplateScope::Private);
    ASSERT_TRUE(tpl.LoadFromFile("M100.TPL", testsupport::ExampleFile("")));
    tpl.ApplyConfiguration(testsupport::ExampleReaderConfiguration().records());
    const std::vector<std::string> reader = ParameterValues(tpl);

    const CfgFileContents bench = ReadCfgFile(testsupport::ExampleFile("BENCH.CFG"));
    EXPECT_TRUE(CfgNamesTemplate(bench.TemplateName, "M100.TPL"));
    tpl.ApplyConfiguration(bench.Records);
    const std::vector<std::string> benchValues = ParameterValues(tpl);

    ASSERT_EQ(reader.size(), benchValues.size());
    std::vector<std::string> differences;
    for (std::size_t i = 0; i < reader.size(); ++i)
        if (reader[i] != benchValues[i]) differences.push_back(reader[i] + " -> " + benchValues[i]);
    EXPECT_EQ(differences, (std::vector<std::string> {"Beep: On -> Beep: Off",
                                                      "Overflow: 25 \xB5s -> Overflow: 30 \xB5s"}));
}
