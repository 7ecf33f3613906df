// The configuration database window and its record dialog, offscreen with real widgets: insert, edit, delete,
// and picking a record, whose template is loaded from its device's folder and whose commands are handed back.

#include "ToolsFixture.h"
#include "AppFont.h"
#include "ModalDriver.h"
#include "NoFileLocks.h"
#include "RunAsUser.h"
#include "TabChain.h"
#include "editor/DatabaseRecordDialog.h"
#include "editor/DatabaseWindow.h"
#include "platform/ErrorReport.h"
#include "editor/OleDate.h"
#include "editor/XGrid.h"
#include "platform/qt/QtUiServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

// Two times on the same day; kAt1405 is the later one, and it sorts after kAt0900 in any record
// key built from serial and date.
const double kAt1405 = EncodeOleDate({2007, 3, 28, 14, 5, 30, 0});
const double kAt0900 = EncodeOleDate({2007, 3, 28, 9, 0, 0, 0});

// Holds the four texts that TypeIntoRecordDialog types into the record dialog, in the order
// device, serial, author, description.
struct RecordFields {
    std::string device, serial, author, description;
};

// Returns the texts of the list's items, top to bottom, so a dialog's command list can be compared
// as a whole.
QStringList Lines(const QListWidget &list)
{
    QStringList lines;
    for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
    return lines;
}

// Returns the cell texts of one grid row across every column. Row 0 holds no record here: the
// first record is row 1.
std::vector<std::string> RowTexts(TExtGrid &grid, int row)
{
    std::vector<std::string> texts;
    for (int col = 0; col < grid.ColCount(); ++col) texts.push_back(grid.CellView(col, row).Text);
    return texts;
}

// Types into the record dialog's edits (after emptying them) and closes it with OK.
void TypeIntoRecordDialog(const RecordFields &fields, QString *caption = nullptr, QStringList *commands = nullptr)
{
    // The lambda captures by value, so the pointers are copied, not what they point to. A caller's
    // caption and commands must outlive the dialog, which opens only when a later button click
    // runs it modally.
    WhenModal<TDBEditForm>([=](TDBEditForm &dialog) {
        if (caption) *caption = dialog.windowTitle();
        if (commands) *commands = Lines(*dialog.CfgList);
        const std::pair<QLineEdit *, std::string> edits[] = {{dialog.DevEdit, fields.device},
                                                             {dialog.SerEdit, fields.serial},
                                                             {dialog.Authedit, fields.author},
                                                             {dialog.DescEdit, fields.description}};
        for (const auto &[edit, text] : edits) {
            // Edit prefills the edits with the record's values, so each edit is emptied first;
            // otherwise the typed text would be appended.
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(text));
        }
        dialog.OkBtn->click();
    });
}

} // namespace

class DBFormTest : public ToolsFixture {
protected:
    // Each call opens the database, stores one record and closes it again, so the window opened
    // afterwards reads every seeded record from the file.
    void seed(const std::string &serial, double date, const std::string &author, const std::string &device = "SCAN1",
              const std::string &templateName = "TEST_.TPL")
    {
        TDBFile db;
        CfgDbRecord rec;
        rec.Set(DbField::Device, device);
        rec.Set(DbField::SerialNo, serial);
        rec.SetDateTime(date);
        rec.Set(DbField::Author, author);
        rec.Set(DbField::Description, "Line 3");
        rec.Set(DbField::TemplateName, templateName);
        // The first command ends in a zero byte, so it is built with an explicit length of 4; a
        // plain literal would stop before that byte. The record dialog shows these two commands as
        // "<ESC>A<SOH><NUL>" and "<ESC>B<SOH>Z".
        TDBFile::ListToData(rec, {std::string("\x1B" "A\x01\x00", 4), "\x1B" "B\x01Z"});
        // The key must be made before storing. As the edit test shows, it is the serial padded to
        // ten characters followed by the date and time to the minute, e.g. "C9
        // 200703281405".
        TDBFile::MakeKey(rec);
        db.Store(rec);
    }
    // The two A1 records differ only in time, which gives them distinct keys. B7 shares Bob's time
    // but not his serial.
    void seedThree()
    {
        seed("A1", kAt0900, "Ann");
        seed("A1", kAt1405, "Bob");
        seed("B7", kAt1405, "Cy");
    }
    std::string statusText() const { return form->StatusBar->text().toStdString(); }
    // The window is bound to the template it is given. A pick loads into that template, which is
    // why the private-template test passes its own.
    void open(TTemplate &target)
    {
        form = std::make_unique<TDBForm>(nullptr, target);
        form->show();
    }
    void open() { open(tpl); }

    std::unique_ptr<TDBForm> form;
};

TEST_F(DBFormTest, WindowShowsTheRecordsInColumns)
{
    seedThree();
    open();
    EXPECT_EQ(form->windowTitle(), "Configuration Database");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->DBGrid->Headers(),
              (std::vector<std::string> {"Device", "Serial No.", "Date/Time", "Author", "Description"}));
    EXPECT_EQ(form->DBGrid->columnWidth(4), 152);
    // Four rows: the first row plus one per seeded record; the empty database below still has that
    // one row.
    EXPECT_EQ(form->DBGrid->RowCount(), 4);
    EXPECT_EQ(RowTexts(*form->DBGrid, 2),
              (std::vector<std::string> {"SCAN1", "A1", "28 Mar 2007 14:05:30", "Bob", "Line 3"}));
    // The status counts records from 1, so the first record after opening reads 1/3, and Down on
    // the grid moves it to 2/3.
    EXPECT_EQ(statusText(), "Current record: 1/3");
    QTest::keyClick(form->DBGrid->viewport(), Qt::Key_Down);
    EXPECT_EQ(statusText(), "Current record: 2/3");
}

TEST_F(DBFormTest, EmptyDatabaseOffersNothingToEditDeleteOrPick)
{
    open();
    EXPECT_EQ(form->DBGrid->RowCount(), 1);
    EXPECT_EQ(statusText(), "Current record: 1/0");
    int dialogs = 0;
    // Any modal window opened by the three calls below would be counted and closed here. The zero
    // count proves that edit, delete and pick open nothing on an empty database.
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) ++dialogs, w->close();
    });
    form->EditBtnClick();
    form->DelBtnClick();
    form->OkBtnClick();
    // Lets the zero-delay timer run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(ui.log().empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->SelectionValid());
}

TEST_F(DBFormTest, InsertStoresTheCurrentConfigurationAfterTheRecordDialog)
{
    open();
    QString caption;
    QStringList commands;
    // The first OK without a serial number is refused; the dialog stays open for the second.
    WhenModal<TDBEditForm>([&](TDBEditForm &dialog) {
        caption = dialog.windowTitle();
        commands = Lines(*dialog.CfgList);
        QTest::keyClicks(dialog.DevEdit, "scan1");
        dialog.OkBtn->click();
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClicks(dialog.SerEdit, "a1x");
        QTest::keyClicks(dialog.Authedit, "Bob");
        dialog.OkBtn->click();
    });
    form->InsBtnClick();

    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"Serial number required!"});
    EXPECT_EQ(caption, "Configuration data (TEST_.TPL)");
    // The dialog lists the template's current configuration, not any stored record's commands.
    EXPECT_EQ(commands, (QStringList {"<ESC>A<SOH><SOH>", "<ESC>A<STX><NUL>", "<ESC>B<SOH>A", "<ESC>B<STX>B",
                                      "<ESC>C<SOH><$E8>", "<ESC>C<STX><ETX>"}));
    TDBFile &db = form->File();
    ASSERT_EQ(db.Count(), 1);
    const CfgDbRecord rec = db.ReadRecord(1);
    // Typed "scan1" and "a1x" come back upper-cased.
    EXPECT_EQ(rec.Get(DbField::Device), "SCAN1");
    EXPECT_EQ(rec.Get(DbField::SerialNo), "A1X");
    EXPECT_EQ(rec.Get(DbField::Author), "Bob");
    EXPECT_EQ(rec.Get(DbField::TemplateName), "TEST_.TPL");
    // The insert stamps the current time; within an hour of now is close enough to allow for slow
    // runs.
    EXPECT_LT(std::abs(rec.DateTime() - OleDateNow()), 1.0 / 24);
    EXPECT_EQ(rec.Get(DbField::Key).substr(0, 10), "A1X       ");
    ConfigRecords stored;
    TDBFile::DataToList(rec, stored);
    // Unpacking the stored data yields exactly the template's configuration, so nothing is lost in
    // the record.
    EXPECT_EQ(stored, tpl.GetConfiguration());
    EXPECT_EQ(form->DBGrid->RowCount(), 2);
    EXPECT_EQ(RowTexts(*form->DBGrid, 1)[1], "A1X");
    EXPECT_EQ(statusText(), "Current record: 1/1");
}

TEST_F(DBFormTest, InsertWithoutTemplateStoresNoCommandsAndTheCutTemplateName)
{
    tpl.Clear();
    Settings.DefTpl = "A_VERY_LONG_TEMPLATE_NAME.TPL";
    open();
    // Seeded with a dummy entry, so an empty result proves the dialog's list was read and was
    // empty.
    QStringList commands {"unchanged"};
    TypeIntoRecordDialog({"", "S1", "", ""}, nullptr, &commands);
    form->InsBtnClick();
    EXPECT_TRUE(commands.isEmpty());
    const CfgDbRecord rec = form->File().ReadRecord(1);
    EXPECT_EQ(rec.DataLength(), 0);
    // The 29-character default template name is cut to its first 20 characters.
    EXPECT_EQ(rec.Get(DbField::TemplateName), "A_VERY_LONG_TEMPLATE");
}

TEST_F(DBFormTest, InsertRefusesAConfigurationLargerThanARecord)
{
    std::string big = "STR: Big,,\r\nPAG: All\r\n";
    // Builds 460 entries, each with its own command; i is formatted as four hex digits, so i = 10
    // gives "1B000A". Together they exceed the data one record can hold.
    for (int i = 0; i < 460; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "ENT: P%d,1B%04X=V,00\r\nVAL: V,00\r\n", i, i);
        big += line;
    }
    dir.write("dev/BIG.TPL", big);
    ASSERT_TRUE(tpl.LoadFromFile("BIG.TPL"));
    open();
    form->InsBtnClick();
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"Configuration too large for the database!"});
    // The insert stops at the warning, and nothing is written.
    EXPECT_EQ(form->File().Count(), 0);
}

TEST_F(DBFormTest, EditingOnlyTheAuthorAsksToOverwriteTheRecord)
{
    seedThree();
    open();
    // Row 2 is the A1 record at 14:05 by Bob.
    form->DBGrid->SetRow(2);
    // A snapshot of the raw file, taken so a refused overwrite can be shown to leave it byte for
    // byte unchanged.
    const std::string before = dir.read("CFGDB.DAT");

    QStringList commands;
    ui.answer(false);
    TypeIntoRecordDialog({"SCAN1", "A1", "Dee", "Line 3"}, nullptr, &commands);
    form->EditBtnClick();
    // The dialog lists the edited record's own stored commands, not the template's.
    EXPECT_EQ(commands, (QStringList {"<ESC>A<SOH><NUL>", "<ESC>B<SOH>Z"}));
    EXPECT_EQ(ui.questions(), std::vector<std::string> {"Overwrite?"});
    EXPECT_EQ(dir.read("CFGDB.DAT"), before);

    ui.answer(true);
    TypeIntoRecordDialog({"SCAN1", "A1", "Dee", "Line 3"});
    form->EditBtnClick();
    EXPECT_EQ(form->File().Count(), 3);
    EXPECT_EQ(form->File().ReadRecord(2).Get(DbField::Author), "Dee");
    // Serial and date are unchanged, so the key is too. The record is replaced in place with its
    // original time rather than the current one.
    EXPECT_EQ(form->File().ReadRecord(2).DateTime(), kAt1405);
}

// The window runs modally and stays on top. Once the record dialog has closed no window is active; the window
// system's question belongs to the database window and stays on top too, above it.
TEST_F(DBFormTest, TheOverwriteQuestionOpensAboveTheWindowThatStaysOnTop)
{
    seed("A1", kAt0900, "Ann");
    form = std::make_unique<TDBForm>(nullptr, tpl);
    form->setModal(true);
    form->show();
    // Real message boxes replace the fixture's recorder for this test, so the question is an
    // actual QMessageBox that can be inspected.
    QtUiServices dialogs;
    SetUi(&dialogs);
    testsupport::OnModal<QMessageBox> answer([&](QMessageBox &box) {
        EXPECT_EQ(box.parentWidget(), form.get());
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        box.button(QMessageBox::Yes)->click();
    });
    TypeIntoRecordDialog({"SCAN1", "A1", "Dee", "Line 3"});
    form->EditBtnClick();
    // The recorder is restored before the checks, so later fixture calls use it again.
    SetUi(&ui);
    EXPECT_TRUE(answer.ran());
}

TEST_F(DBFormTest, EditingTheSerialNumberAddsARecordUnderTheNewKey)
{
    seedThree();
    open();
    form->DBGrid->SetRow(2);
    TypeIntoRecordDialog({"SCAN1", "C9", "Bob", "Line 3"});
    form->EditBtnClick();

    TDBFile &db = form->File();
    ASSERT_EQ(db.Count(), 4);
    // The old record stays. A new serial gives a new key, so the edit is stored as a fourth record
    // without asking.
    EXPECT_EQ(db.ReadRecord(2).Get(DbField::SerialNo), "A1");
    // The new key keeps the edited record's 14:05 time, not the current time.
    EXPECT_EQ(db.ReadRecord(4).Get(DbField::Key), "C9        200703281405");
    EXPECT_TRUE(ui.questions().empty());
    EXPECT_EQ(form->DBGrid->RowCount(), 5);
    // The cursor stays on the edited row while the count rises to 4.
    EXPECT_EQ(statusText(), "Current record: 2/4");
}

TEST_F(DBFormTest, DeletingTheLastRecordMovesUpAndKeepsTheEmptyRow)
{
    seedThree();
    open();
    form->DBGrid->SetRow(3);

    ui.answer(false);
    form->DelBtnClick();
    // A refused question deletes nothing.
    EXPECT_EQ(form->File().Count(), 3);

    ui.answer(true);
    form->DelBtnClick();
    EXPECT_EQ(ui.questions(), (std::vector<std::string> {"Delete record?", "Delete record?"}));
    EXPECT_EQ(form->File().Count(), 2);
    EXPECT_EQ(form->DBGrid->Row(), 2);
    // The grid does not shrink after a delete. The cursor moves up to row 2, and row 3 remains as
    // an all-empty row.
    EXPECT_EQ(form->DBGrid->RowCount(), 4);
    EXPECT_EQ(RowTexts(*form->DBGrid, 3), std::vector<std::string>(5));
    EXPECT_EQ(statusText(), "Current record: 2/2");
}

TEST_F(DBFormTest, RefusedRowMakesTheNextPickOnlyBeep)
{
    seedThree();
    open();
    form->DBGrid->SetRow(3);
    ui.answer(true);
    form->DelBtnClick();   // row 3 is now empty

    // Model row 2 lies below the grid's first row, so it is grid row 3, the row emptied by the
    // delete.
    const QRect empty = form->DBGrid->visualRect(form->DBGrid->model()->index(2, 0));
    QTest::mouseDClick(form->DBGrid->viewport(), Qt::LeftButton, {}, empty.center());
    // A double-click on the empty row picks nothing and leaves the cursor on the last record.
    EXPECT_EQ(form->DBGrid->Row(), 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->SelectionValid());

    const QRect first = form->DBGrid->visualRect(form->DBGrid->model()->index(0, 0));
    QTest::mouseDClick(form->DBGrid->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The pick's title is the serial, a space, then the record's date text.
    EXPECT_EQ(form->RecordTitle.str(), "A1 28 Mar 2007 09:00:00");
}

TEST_F(DBFormTest, PickLoadsTheRecordsTemplateFromItsDeviceFolder)
{
    dir.write("dev2/MODEL_.TPL", "STR: Model reader,,\r\nPAG: Model page\r\nENT: Beep,1B4101=On,01\r\nVAL: On,01\r\n");
    // The INI maps device SCAN2 to the dev2 folder; that folder is where the pick looks for the
    // record's template.
    dir.write("CORVANE.INI", "[SCAN2]\nDevPath=" + dir.file("dev2") + "\n");
    seed("A1", kAt1405, "Bob", "SCAN2", "MODEL_.TPL");
    open();
    form->OkBtnClick();

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(tpl.FileName, dir.file("dev2/MODEL_.TPL"));
    EXPECT_EQ(Settings.DefTpl, "MODEL_.TPL");
    // Loading from the device's folder does not change the program's device path.
    EXPECT_EQ(Settings.DevPath, dir.file("dev") + "/");
    EXPECT_EQ(Settings.DeviceTitle.str(), "Model reader");
    // The handed-back commands are the record's stored ones, not entries from the loaded template.
    EXPECT_EQ(form->Commands, (ConfigRecords {"\x1B" "A\x01" + std::string(1, '\0'), "\x1B" "B\x01Z"}));
    EXPECT_EQ(form->RecordTitle.str(), "A1 28 Mar 2007 14:05:30");
    EXPECT_TRUE(ui.log().empty());
}

TEST_F(DBFormTest, PickOfAMissingTemplateAsksWhetherToGoOnWithoutIt)
{
    // NODEV has no INI section, so MISSING.TPL cannot be found.
    seed("A1", kAt1405, "Bob", "NODEV", "MISSING.TPL");
    open();
    const std::string question = "Template:MISSING.TPL not found.\rLoad anyway?";

    ui.answer(false);
    form->OkBtnClick();
    EXPECT_EQ(ui.questions(), std::vector<std::string> {question});
    EXPECT_NE(form->result(), QDialog::Accepted);
    // Declining the question leaves the window open with no commands.
    EXPECT_TRUE(form->Commands.empty());

    ui.answer(true);
    form->OkBtnClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->Commands.size(), 2u);
    // Going on without the template hands back the record's two commands and leaves the loaded
    // template as it was.
    EXPECT_EQ(tpl.FileName, dir.file("dev/TEST_.TPL"));
    EXPECT_EQ(Settings.DefTpl, "TEST_.TPL");
}

TEST_F(DBFormTest, MissingTemplateIsNamedAsItWasLookedFor)
{
    // With a language letter the pick looks for the localized name in the device's folder, and says so.
    dir.write("dev2/MODEL_.TPL", "STR: Model reader,,\r\nPAG: Model page\r\n");
    dir.write("CORVANE.INI", "[SCAN2]\nDevPath=" + dir.file("dev2") + "\n");
    seed("A1", kAt1405, "Bob", "SCAN2", "MODEL_.TPL");
    // With language letter B, the trailing underscore becomes B: MODEL_.TPL is looked for as
    // MODELB.TPL, which does not exist.
    Settings.Language = "B";
    open();
    ui.answer(false);
    form->OkBtnClick();
    EXPECT_EQ(ui.questions(), std::vector<std::string> {"Template:" + dir.file("dev2/MODELB.TPL") + " not found.\r"
                                                        "Load anyway?"});
    EXPECT_EQ(tpl.FileName, dir.file("dev/TEST_.TPL"));
}

TEST_F(DBFormTest, PickIntoAPrivateTemplateLeavesTheProgramsTemplateAlone)
{
    dir.write("dev2/MODEL_.TPL", "STR: Model reader,,\r\nPAG: Model page\r\n");
    dir.write("CORVANE.INI", "[SCAN2]\nDevPath=" + dir.file("dev2") + "\n");
    seed("A1", kAt1405, "Bob", "SCAN2", "MODEL_.TPL");
    Settings.DeviceTitle = "Test Reader";
    TTemplate own(TemplateScope::Private);
    open(own);
    form->OkBtnClick();

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(own.FileName, dir.file("dev2/MODEL_.TPL"));
    // Only the private template is loaded; the program's template, default name and device title
    // stay untouched.
    EXPECT_EQ(tpl.FileName, dir.file("dev/TEST_.TPL"));
    EXPECT_EQ(Settings.DefTpl, "TEST_.TPL");
    EXPECT_EQ(Settings.DeviceTitle.str(), "Test Reader");
}

// One database window at a time: a second one, of this program or another, is refused with the reason, and the
// first goes on storing; once it is closed the database opens again.
TEST_F(DBFormTest, ASecondWindowOnTheOpenDatabaseIsRefusedWithTheReason)
{
    seedThree();
    open();
    // ReportErrors returns false when the guarded code throws. The refused second window shows its
    // reason as a warning.
    EXPECT_FALSE(ReportErrors([&] { TDBForm second(nullptr, tpl); }));   // as the guarded menu command runs it
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"The configuration database " + dir.file("CFGDB.DAT") +
                                                       " is in use by another program."});

    TypeIntoRecordDialog({"SCAN1", "C9", "Dee", ""});
    form->InsBtnClick();
    EXPECT_EQ(form->File().Count(), 4);
    // Closing the first window releases the database, so a new window opens on it and reads all
    // four records.
    form.reset();
    TDBForm again(nullptr, tpl);
    EXPECT_EQ(again.File().Count(), 4);
}

// Where the database can only be read (no file locks, and no lock file can be made in its folder), the window says
// why as it opens, and offers no insert or delete: a record can still be looked at and picked.
TEST_F(DBFormTest, ADatabaseOpenForReadingOnlySaysWhyAndOffersNoInsertOrDelete)
{
    if (!testsupport::CanSwitchUser()) GTEST_SKIP() << "needs the superuser to act as an ordinary user";
    seedThree();
    ::chmod(dir.file("CFGDB.DAT").c_str(), 0666);
    ::chmod(dir.path().c_str(), 0755);
    // The results are returned as an int: 1 means no reason was given, 2 means insert or delete is
    // offered, 3 means edit or pick is missing, and 0 means all is as expected.
    EXPECT_EQ(testsupport::RunAsUser({65534, 65534, {}}, [&] {
        // File locks fail with ENOLCK, so the lock-file route is the only one left, and it is
        // closed by the folder's permissions.
        testsupport::FailFileLocks(ENOLCK);
        open();
        const bool said = ui.warnings().size() == 1 && ui.warnings()[0].find("open for reading only") != std::string::npos;
        const bool offered = form->InsBtn->isEnabled() || form->InsItem->isEnabled() || form->DelBtn->isEnabled() ||
                             form->DelItem->isEnabled();
        return !said ? 1 : offered ? 2 : form->EditBtn->isEnabled() && form->OkBtn->isEnabled() ? 0 : 3;
    }), 0) << "1: not said why, 2: insert or delete offered, 3: no edit or pick";
}

TEST(DbDateTimeText, ShortDateAndLongTimeOfTheLocaleOrNothing)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DbDateTimeText(kAt1405), "28 Mar 2007 14:05:30");
    // A NaN date gives an empty text rather than a formatted one.
    EXPECT_EQ(DbDateTimeText(std::numeric_limits<double>::quiet_NaN()), "");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DbDateTimeText(kAt0900), "28.03.07 09:00:00");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DbDateTimeText(kAt1405), "3/28/07 2:05:30 PM");
    // Resets the default locale so later tests see the C locale.
    QLocale::setDefault(QLocale::c());
}

// Records inserted while the window is open carry any date and time: the column has room for the widest of the
// locale's texts (a two-digit day in each month, a two-digit hour before and after noon), whatever the font.
TEST_F(DBFormTest, TheDateTimeColumnHoldsEveryDateAndTimeOfTheLocale)
{
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        for (double points : {8.0, 11.0}) {
            const testsupport::AppFont font(points);
            // The window is rebuilt after each font change, so the column width is computed with
            // that font.
            form.reset();
            open();
            // The cell less its grid line and the text's inset of a pixel on each side.
            const int room = form->DBGrid->columnWidth(2) - 3;
            const QFontMetrics metrics(form->DBGrid->font());
            for (int month = 1; month <= 12; ++month)
                for (int hour : {10, 22}) {
                    // Day 28 and the time 58:58 give two digits in every field. Hours 10 and 22
                    // cover both sides of noon for twelve-hour locales.
                    const QString text = QString::fromStdString(DbDateTimeText(EncodeOleDate({2026, month, 28, hour, 58, 58, 0})));
                    EXPECT_LE(metrics.horizontalAdvance(text), room) << text.toStdString() << " at " << points << " pt";
                }
        }
    }
    // Resets the default locale so later tests see the C locale.
    QLocale::setDefault(QLocale::c());
}

TEST_F(DBFormTest, TabLeavesTheGridAndVisitsEachButtonOnce)
{
    seedThree();
    open();
    form->DBGrid->SetRow(2);
    const std::vector<QWidget *> chain = testsupport::TabChain(form->DBGrid);
    EXPECT_EQ(form->DBGrid->Row(), 2);   // Tab moved no cell
    std::vector<QWidget *> backwards = testsupport::TabChain(form->DBGrid, Qt::Key_Backtab);
    // The backward chain starts at the grid too. Reversing everything after that first entry
    // should reproduce the forward chain.
    std::reverse(backwards.begin() + 1, backwards.end());
    EXPECT_EQ(backwards, chain);
    for (QWidget *w : {static_cast<QWidget *>(form->DBGrid), static_cast<QWidget *>(form->InsBtn),
                       static_cast<QWidget *>(form->EditBtn), static_cast<QWidget *>(form->DelBtn),
                       static_cast<QWidget *>(form->OkBtn), static_cast<QWidget *>(form->EscBtn)})
        EXPECT_EQ(std::count(chain.begin(), chain.end(), w), 1) << w->metaObject()->className();
    form->DBGrid->setFocus();
    // Tab leaves the grid, but arrow keys still move its cursor, here from row 2 to row 3.
    QTest::keyClick(form->DBGrid, Qt::Key_Down);
    EXPECT_EQ(form->DBGrid->Row(), 3);
}
