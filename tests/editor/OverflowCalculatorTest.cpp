/*
 * Tests for the overflow calculator dialog. Each test loads a template whose overflow entry holds
 * microsecond times and sets four scanner lines in Settings.OverflowList. It then drives TOverForm
 * by choosing a scanner, filling the distance and width edits and calling Recalc. The tests check
 * the computed time range, the template values listed with their value indices, the OK button,
 * mm/inch switching, spin snapping, key filtering, tab order and the refill from the Over* globals
 * when the form is reopened. The fixture helpers open the form on row 1 of page 0 and read the
 * list back as text/index pairs.
 */
#include "EditorFixture.h"
#include "ExampleReader.h"
#include "TabChain.h"
#include "editor/OverflowCalculator.h"
#include "editor/SpinButton.h"
#include "platform/FileContents.h"
#include "platform/qt/Cp1252.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

// An overflow entry whose values are times in microseconds (written with the ANSI micro sign, B5h).
const char *const kOverflowTemplate =
    "STR: Scanner,,Info\r\n"
    "PAG: Timing\r\n"
    "HDR: Limits\r\n"
    "ENT: ~Overflow,1B4F46=10 \xB5s,00\r\n"
    "VAL: 10 \xB5s,00\r\n"
    "VAL: 20 \xB5s,01\r\n"
    "VAL: 25 \xB5s,02\r\n"
    "VAL: 40 \xB5s,03\r\n"
    "VAL: 50 \xB5s,04\r\n"
    "VAL: 60\xB5s,05\r\n"
    "VAL: Off,06\r\n";

// Unit suffix decoded from CP1252 so expected strings match what the form shows; every expected
// time is number plus kMicro.
const QString kMicro = FromCp1252(" \xB5s");

// One list row: its text and the template value index stored under Qt::UserRole. The defaulted ==
// lets whole vectors be compared in EXPECT_EQ.
struct Item {
    QString text;
    int index;
    bool operator==(const Item &) const = default;
};
// Lets gtest print a mismatched row as text(index).
std::ostream &operator<<(std::ostream &os, const Item &i) { return os << i.text.toStdString() << "(" << i.index << ")"; }

class OverflowTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        loadTemplate(kOverflowTemplate);
        // The SC-2 line is written with spaces after its commas, and its results still come out in
        // the first test.
        Settings.OverflowList = {"SC-1=500,5,2,0,1,10", "SC-2=500, 5, 2, 50, 1, 10", "W=1000,1,1,0,1,2",
                                 "Slow=500,5,2,0,10,1"};
        // The Over* globals outlive a form, and the reopen test depends on that. Resetting them
        // here keeps one test's inputs from leaking into the next.
        OverMinCD = OverMaxCD = OverX = 0;
        OverScanner = -1;
    }

    // The calculator opened by the editor for row 1 of page 0 (the overflow entry below its header).
    std::unique_ptr<TOverForm> open()
    {
        // A null parent, so the unique_ptr alone owns the form.
        auto form = std::make_unique<TOverForm>(nullptr);
        form->PageIndex = 0;
        form->EntryIndex = 1;
        // Showing matters: it fills the edits from the Over* globals and lists values before any
        // Recalc, as the reopen test shows.
        form->show();
        return form;
    }
    static void chooseScanner(TOverForm &form, int index)
    {
        // Setting the index from code does not reach the form's handler here, so ScanComboChange
        // is called directly.
        form.ScanCombo->setCurrentIndex(index);
        form.ScanComboChange();
    }
    static void enter(TOverForm &form, const char *minCD, const char *maxCD, const char *x)
    {
        form.MinCDEdit->setText(minCD);
        form.MaxCDEdit->setText(maxCD);
        form.XEdit->setText(x);
        // All three texts are set before the single Recalc, so one calculation sees them together.
        form.Recalc();
    }
    static std::vector<Item> items(const TOverForm &form)
    {
        std::vector<Item> out;
        for (int i = 0; i < form.TDList->count(); ++i)
            out.push_back({form.TDList->item(i)->text(), form.TDList->item(i)->data(Qt::UserRole).toInt()});
        return out;
    }
    // us("25", 2) is the expected row "25 µs" carrying value index 2, the position of that VAL
    // line in the template.
    static Item us(const char *number, int index) { return {QString(number) + kMicro, index}; }
};

} // namespace

TEST_F(OverflowTest, ResultsAndValuesBetweenThemForEachScanner)
{
    struct Case {
        int scanner;
        const char *minCD, *maxCD, *x;
        const char *minTD, *maxTD;
        std::vector<Item> listed;
    };
    // Case 0 gives 25.0 to 50.0 and lists 25, 40 and 50, so both bounds are included. In case 3
    // the minimum (250.0) lies above the maximum (5.0), so no value fits.
    const Case cases[] = {
        {0, "100", "500", "0.5", "25.0", "50.0", {us("25", 2), us("40", 3), us("50", 4)}},   // bounds included
        {1, "100", "500", "0.5", "16.7", "45.5", {us("20", 1), us("25", 2), us("40", 3)}},
        {2, "1000", "1000", "20", "20.0", "40.0", {us("20", 1), us("25", 2), us("40", 3)}},
        {3, "100", "500", "0.5", "250.0", "5.0", {}},   // the minimum above the maximum lists nothing
    };
    auto form = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanner);
        chooseScanner(*form, c.scanner);
        enter(*form, c.minCD, c.maxCD, c.x);
        EXPECT_EQ(form->MinTDEdit->text(), c.minTD + kMicro);
        EXPECT_EQ(form->MaxTDEdit->text(), c.maxTD + kMicro);
        EXPECT_EQ(items(*form), c.listed);
        // No row is selected after a Recalc in this loop, so OK stays disabled.
        EXPECT_FALSE(form->OkBtn->isEnabled());
    }
    // NSEdit and NMEdit show the first two numbers of the last chosen scanner line,
    // "Slow=500,5,...".
    EXPECT_EQ(form->NSEdit->text(), "500");
    EXPECT_EQ(form->NMEdit->text(), "5");
}

// Each scanner of the example INI, with the distances and module width the README names, lists values of the
// example template's overflow entry (below Beeper, Beep and Timing).
TEST_F(OverflowTest, TheExampleScannersListValuesOfTheExampleTemplate)
{
    // ReadSettings replaces the OverflowList set in SetUp with the example INI's scanners, so the
    // ASSERT expects two entries.
    dir.write("CORVANE.INI", ReadFileContents(testsupport::ExampleFile("CORVANE.INI")).value_or(""));
    ReadSettings();
    loadTemplate(ReadFileContents(testsupport::ExampleFile("M100.TPL")).value_or(""));
    const std::vector<std::vector<Item>> listed = {
        {us("30", 5), us("35", 6), us("40", 7), us("45", 8), us("50", 9)},
        {us("10", 1), us("15", 2), us("20", 3)},
    };
    ASSERT_EQ(Settings.OverflowList.size(), listed.size());
    auto form = std::make_unique<TOverForm>(nullptr);
    form->PageIndex = 0;
    // In the example template the overflow entry is row 3 of page 0.
    form->EntryIndex = 3;
    form->show();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        chooseScanner(*form, int(i));
        enter(*form, "50", "300", "0.3");
        EXPECT_EQ(items(*form), listed[i]) << Settings.OverflowList[i];
    }
}

// The result list shows three values whole, not one and part of the next.
TEST_F(OverflowTest, TheResultListShowsThreeWholeRows)
{
    auto form = open();
    chooseScanner(*form, 0);
    enter(*form, "100", "500", "0.5");
    ASSERT_GT(form->TDList->count(), 0);
    // The viewport is sized to exactly three rows, so no partial row shows.
    EXPECT_EQ(form->TDList->viewport()->height(), 3 * form->TDList->sizeHintForRow(0));
}

TEST_F(OverflowTest, InvalidInputKeepsTheListAndItsSelection)
{
    auto form = open();
    // Until a scanner is chosen the result shows "?" and the scanner fields stay empty.
    EXPECT_EQ(form->MinTDEdit->text(), "?");   // no scanner chosen
    EXPECT_TRUE(form->NSEdit->text().isEmpty());
    EXPECT_FALSE(form->OkBtn->isEnabled());
    chooseScanner(*form, 0);
    enter(*form, "100", "500", "0.5");
    form->TDList->setCurrentRow(1);
    EXPECT_TRUE(form->OkBtn->isEnabled());
    // Row 1 of the list is 40 µs, whose template value index is 3.
    EXPECT_EQ(form->SelectedValueIndex(), 3);
    // An empty NMEdit makes the calculation fail: the results turn to "?" while the list, the
    // selection and the enabled OK button remain.
    form->NMEdit->clear();
    form->Recalc();
    EXPECT_EQ(form->MinTDEdit->text(), "?");
    EXPECT_EQ(form->MaxTDEdit->text(), "?");
    EXPECT_EQ(items(*form).size(), 3u);
    EXPECT_TRUE(form->OkBtn->isEnabled());
    EXPECT_EQ(form->SelectedValueIndex(), 3);
}

TEST_F(OverflowTest, MaximumBelowTheMinimumBecomesTheMinimum)
{
    auto form = open();
    enter(*form, "100", "50", "");
    // Recalc raises a maximum below the minimum to the minimum. A whole number shows without
    // decimals, and 100.5 shows with two (100.50).
    EXPECT_EQ(form->MaxCDEdit->text(), "100");
    enter(*form, "100.5", "50", "");
    EXPECT_EQ(form->MaxCDEdit->text(), "100.50");
}

TEST_F(OverflowTest, InchModeConvertsWithItsOwnFactorAndWritesTheIni)
{
    Settings.Inches = true;
    // A preset millimetre minimum is not shown in inch mode: MinCDEdit stays empty.
    OverMinCD = 100;
    auto form = open();
    EXPECT_NE(ini().find("Inches=1"), std::string::npos);   // opening in inch mode writes the INI
    EXPECT_TRUE(form->INBtn->isChecked());
    EXPECT_TRUE(form->MinCDEdit->text().isEmpty());
    EXPECT_EQ(form->ModUM->text(), "mils");
    EXPECT_EQ(form->MinUM->text(), "in");
    chooseScanner(*form, 0);
    enter(*form, "2", "10", "5");
    // Inch inputs convert with 25.41 rather than 25.4. For example 5 mils gives 0.12705 mm, 2 in
    // gives 50.82 mm and 10 in gives 254.1 mm.
    EXPECT_NEAR(OverX, 0.12705, 1e-12);
    EXPECT_NEAR(OverMinCD, 50.82, 1e-12);
    EXPECT_NEAR(OverMaxCD, 254.1, 1e-12);
    EXPECT_EQ(form->MinTDEdit->text(), "12.5" + kMicro);
    EXPECT_EQ(form->MaxTDEdit->text(), "25.0" + kMicro);
    // The maximum rounds to 25.0 for display but is slightly under 25, so the 25 µs value is not
    // listed.
    EXPECT_EQ(items(*form), (std::vector<Item> {us("20", 1)}));   // 25.0 shown, but just below 25

    // Switching back to mm clears Settings.Inches, writes Inches=0, clears the width and leaves
    // the result "?".
    form->MMBtn->click();
    EXPECT_FALSE(Settings.Inches);
    EXPECT_NE(ini().find("Inches=0"), std::string::npos);
    EXPECT_EQ(form->ModUM->text(), "mm");
    EXPECT_TRUE(form->XEdit->text().isEmpty());
    EXPECT_EQ(form->MinTDEdit->text(), "?");
}

TEST_F(OverflowTest, MillimetreModeReopensWithThePreviousValuesAndTheReadersScanner)
{
    {
        auto form = open();
        chooseScanner(*form, 0);
        enter(*form, "100", "250.5", "0.5");
    }
    // The destroyed form left its chosen scanner in OverScanner.
    EXPECT_EQ(OverScanner, 0);
    // The reader model "sc-2" selects the scanner named "SC-2" on reopening, in place of the
    // stored index 0.
    Settings.ModelName = "sc-2";
    auto form = open();
    EXPECT_EQ(form->MinCDEdit->text(), "100");
    // The stored maximum 250.5 comes back rounded to a whole number.
    EXPECT_EQ(form->MaxCDEdit->text(), "251");
    EXPECT_EQ(form->XEdit->text(), "0.5");
    EXPECT_EQ(form->ScanCombo->currentText(), "SC-2");
    EXPECT_EQ(OverScanner, 1);
    EXPECT_EQ(form->MinTDEdit->text(), "16.7" + kMicro);
    // Showing the window listed the values of the editor's entry: 16.7 to 83.1 microseconds.
    EXPECT_EQ(items(*form), (std::vector<Item> {us("20", 1), us("25", 2), us("40", 3), us("50", 4), us("60", 5)}));
    // Reopening writes nothing to the UI log.
    EXPECT_TRUE(ui.log().empty());
}

TEST_F(OverflowTest, SpinsSnapToTheirStepGrid)
{
    enum Spin { Width, MinDistance };
    struct Case {
        bool inches;
        Spin spin;
        const char *start;
        bool up;
        const char *shown;
    };
    // Millimetre widths step by 0.1 and snap to that grid (0.25 goes to 0.2 down, 0.3 up). Inch
    // widths move through 5, 8 and 12 and go no lower than 5. Millimetre minimum distances snap to
    // 25 and 50 and stop at 0. An empty edit stays empty.
    const Case cases[] = {
        {false, Width, "0", true, "0.1"},    {false, Width, "0.1", true, "0.2"},  {false, Width, "0.25", false, "0.2"},
        {false, Width, "0.25", true, "0.3"}, {false, Width, "0.1", false, "0"},   {false, Width, "", false, ""},
        {false, Width, "0.3", true, "0.4"},  {false, Width, "0.000001", false, "0"}, {true, Width, "0", true, "5"},       {true, Width, "5", true, "8"},
        {true, Width, "8", true, "12"},      {true, Width, "8", false, "5"},      {true, Width, "5", false, "5"},
        {false, MinDistance, "30", true, "50"}, {false, MinDistance, "30", false, "25"},
        {false, MinDistance, "25", false, "0"}, {false, MinDistance, "0", false, "0"},
        {true, MinDistance, "2.5", true, "3"},  {true, MinDistance, "2.5", false, "2"},
    };
    auto form = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.up ? " up" : " down") + (c.inches ? " in" : " mm"));
        (c.inches ? form->INBtn : form->MMBtn)->setChecked(true);
        QLineEdit *edit = c.spin == Width ? form->XEdit : form->MinCDEdit;
        TSpinButton *spin = c.spin == Width ? form->XSpin : form->MinCDSpin;
        edit->setText(c.start);
        (c.up ? spin->UpButton : spin->DownButton)->click();
        EXPECT_EQ(edit->text(), c.shown);
    }
}

TEST_F(OverflowTest, NumberEditsTakeDigitsAndOnePointOnly)
{
    auto form = open();
    chooseScanner(*form, 0);
    form->MinCDEdit->clear();
    // Letters and the minus sign are dropped and the comma becomes a point, so "1a0,0-" turns into
    // "10.0".
    QTest::keyClicks(form->MinCDEdit, "1a0,0-");
    EXPECT_EQ(form->MinCDEdit->text(), "10.0");
    form->MaxCDEdit->setText("500");
    form->XEdit->setText("0.5");
    QTest::keyClick(form->XEdit, Qt::Key_Backspace);
    QTest::keyClick(form->XEdit, Qt::Key_Return);   // recalculates at once
    // "0." is kept but cannot be computed, so Return leaves the result "?".
    EXPECT_EQ(form->XEdit->text(), "0.");
    EXPECT_EQ(form->MinTDEdit->text(), "?");
    QTest::keyClicks(form->XEdit, "5");
    QTest::keyClick(form->XEdit, Qt::Key_Enter);
    // Minimum 10 and width 0.5 on SC-1 give 250.0 µs, ten times the 25.0 that minimum 100 gives.
    EXPECT_EQ(form->MinTDEdit->text(), "250.0" + kMicro);
}

TEST_F(OverflowTest, RowThatIsNoEntryOfThePageListsNothing)
{
    // -1 and 7 are not entry rows of page 0. The times are still computed, but no template values
    // are listed.
    for (int32_t row : {-1, 7}) {
        TOverForm form(nullptr);
        form.PageIndex = 0;
        form.EntryIndex = row;
        form.show();
        chooseScanner(form, 0);
        enter(form, "100", "500", "0.5");
        EXPECT_EQ(form.MinTDEdit->text(), "25.0" + kMicro);
        EXPECT_EQ(form.TDList->count(), 0);
    }
    // With no template loaded at all, the list also stays empty.
    Template = nullptr;
    TOverForm form(nullptr);
    form.show();
    chooseScanner(form, 0);
    enter(form, "100", "500", "0.5");
    EXPECT_EQ(form.TDList->count(), 0);
}

// Tab goes from control to control: the spin buttons are no stops, the unit buttons are one, at the checked
// unit; in an edit the Up and Down keys step as its spin buttons do.
TEST_F(OverflowTest, TabSkipsTheSpinsAndArrowsInTheEditsStep)
{
    auto form = open();
    for (QRadioButton *unit : {form->INBtn, form->MMBtn}) {
        unit->setChecked(true);
        // The chain starts at the scanner combo. The spin buttons are QToolButtons, so none may
        // appear in it.
        const std::vector<QWidget *> chain = testsupport::TabChain(form->ScanCombo);
        for (QWidget *w : chain) EXPECT_EQ(qobject_cast<QToolButton *>(w), nullptr);
        // Only the checked unit button is a tab stop; the other is absent.
        EXPECT_EQ(std::count(chain.begin(), chain.end(), unit), 1);
        EXPECT_EQ(std::count(chain.begin(), chain.end(), unit == form->MMBtn ? form->INBtn : form->MMBtn), 0);
        for (QWidget *w : {static_cast<QWidget *>(form->NSEdit), static_cast<QWidget *>(form->NMEdit),
                           static_cast<QWidget *>(form->MinCDEdit), static_cast<QWidget *>(form->MaxCDEdit),
                           static_cast<QWidget *>(form->XEdit), static_cast<QWidget *>(form->TDList),
                           static_cast<QWidget *>(form->CancelBtn)})
            EXPECT_EQ(std::count(chain.begin(), chain.end(), w), 1);
    }
    struct Case {
        QLineEdit *edit;
        const char *start;
        Qt::Key key;
        const char *shown;
    };
    // Up and Down in an edit step the same grid as its spin buttons; MaxCDEdit follows the same
    // grid as MinCDEdit (30 up gives 50).
    for (const Case &c : {Case {form->XEdit, "0.1", Qt::Key_Up, "0.2"}, Case {form->MinCDEdit, "30", Qt::Key_Down, "25"},
                          Case {form->MaxCDEdit, "30", Qt::Key_Up, "50"}}) {
        c.edit->setText(c.start);
        c.edit->setFocus();
        QTest::keyClick(c.edit, c.key);
        EXPECT_EQ(c.edit->text(), c.shown) << c.start;
    }
}
