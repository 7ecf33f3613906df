/*
 * Shows the configuration database as a dialog. The grid reads its cells record by record from
 * DBFile through DBGridGetCell and has one blank row after the last record. Insert packs the
 * current template's configuration into a new record, and Edit loads the data of a stored one;
 * both go through EditRecordDialog and EditAndStore, which key the record, store it and refresh
 * the grid. OK loads the record's template into target_, its command strings into Commands and a
 * title into RecordTitle, then accepts. Commands is shared by these steps: it is filled before the
 * edit dialog lists it.
 */
#include "DatabaseWindow.h"

#include "DatabaseRecordDialog.h"
#include "DialogLayout.h"
#include "OleDate.h"
#include "XGrid.h"
#include "common/ByteDisplay.h"
#include "common/Wrn.h"
#include "model/Edition.h"
#include "model/LocalizedNames.h"
#include "model/Settings.h"
#include "model/Template.h"
#include "platform/Text.h"
#include "platform/qt/Cp1252.h"
#include "platform/qt/Guarded.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Design widths in pixels of Device, Serial No., Date/Time, Author and Description, in that order.
// The constructor scales them to the font and never makes a column narrower than its content.
constexpr int kColWidths[] = {57, 61, 98, 103, 152};
constexpr int kDateTimeCol = 2;

// A record field shown in the grid or the record dialog.
QString FieldText(const CfgDbRecord &rec, DbTextField field) { return FromCp1252(rec.Get(field)); }
// The edit's text as the CP1252 bytes that a record holds.
std::string EditText(const QLineEdit *edit) { return ToCp1252(edit->text()); }

// The locale's long time format without its time-zone field (an unquoted "t").
QString LongTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // Quotes switch literal text on and off, so a t inside quotes stays, and the quote characters
    // are copied too. For example, h:mm:ss AP t becomes h:mm:ss AP once simplified drops the blank
    // left at the end.
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) out += c;
    }
    return out.simplified();
}

QString DateTimeText(const QLocale &locale, QDate date, QTime time)
{
    return locale.toString(date, QLocale::ShortFormat) + ' ' + locale.toString(time, LongTimeFormat(locale));
}

// The width of the widest date and time the locale writes: a two-digit day in each month, an hour before and
// after noon.
int WidestDateTime(const QFontMetrics &metrics)
{
    // Day 28 exists in every month, and hours 10 and 22 with 58 minutes and seconds give two-digit
    // fields in a 12- or 24-hour clock. The 24 samples therefore cover the widest month and both
    // day-half markers.
    const QLocale locale;
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (int hour : {10, 22})
            widest = std::max(widest, metrics.horizontalAdvance(
                                          DateTimeText(locale, QDate(2000, month, 28), QTime(hour, 58, 58))));
    return widest;
}

} // namespace

std::string DbDateTimeText(double date)
{
    // A date that DecodeOleDate rejects gives an empty cell rather than an error.
    const std::optional<DateParts> p = DecodeOleDate(date);
    if (!p) return {};
    return ToCp1252(DateTimeText(QLocale(), QDate(p->Year, p->Month, p->Day),
                                 QTime(p->Hour, p->Minute, p->Second, p->Millisecond)));
}

TDBForm::TDBForm(QWidget *owner, TTemplate &target) : QDialog(owner), DBFile(), target_(target)
{
    setWindowTitle("Configuration Database");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    buildControls();
    if (!DBFile.ReadOnlyWarning().empty()) {
        // Records can be looked at and picked; an edited one is refused when it would be stored.
        ShowWarning(DBFile.ReadOnlyWarning());
        for (QAbstractButton *button : {InsBtn, DelBtn}) button->setEnabled(false);
        for (QAction *item : {InsItem, DelItem}) item->setEnabled(false);
    }

    // One row more than there are records. The last row stays blank, cannot be chosen
    // (DBGridSelectCell) and marks the place after the end.
    DBGrid->SetRowCount(DBFile.Count() + 1);
    selectionValid_ = true;
    ShowPosition(1);
    // Design widths grown with the font, wider where the header or the records need it; the last fills the rest.
    // Date/Time has room for every date and time, also of records inserted later (with the cell's grid line and
    // the text's inset of a pixel on each side).
    for (int i = 0; i < int(std::size(kColWidths)); ++i) {
        DBGrid->resizeColumnToContents(i);
        int width = std::max(ScaledToFont(kColWidths[i], *DBGrid), DBGrid->columnWidth(i));
        if (i == kDateTimeCol) width = std::max(width, WidestDateTime(QFontMetrics(DBGrid->font())) + 3);
        DBGrid->SetColWidth(i, width);
    }
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    FixDialogSize(*this, {502, 304});
    CenterOnScreen(*this);
}

TDBForm::~TDBForm() = default;

void TDBForm::buildControls()
{
    MainMenu1 = new QMenuBar(this);
    EditMenu = MainMenu1->addMenu("&Edit");
    InsItem = EditMenu->addAction("&Insert");
    EditItem = EditMenu->addAction("&Edit");
    DelItem = EditMenu->addAction("&Delete");

    auto *panel = new QWidget(this);
    panel->setFixedHeight(37);
    InsBtn = MakeGlyphButton(panel, QStyle::SP_FileIcon, "Insert");
    EditBtn = MakeGlyphButton(panel, QStyle::SP_FileDialogDetailedView, "Edit");
    DelBtn = MakeGlyphButton(panel, QStyle::SP_TrashIcon, "Delete");
    OkBtn = new QPushButton("OK", panel);
    OkBtn->setDefault(true);
    EscBtn = new QPushButton("Cancel", panel);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    for (QWidget *w : {static_cast<QWidget *>(InsBtn), static_cast<QWidget *>(EditBtn), static_cast<QWidget *>(DelBtn)})
        row->addWidget(w);
    row->addStretch();
    row->addWidget(OkBtn);
    row->addWidget(EscBtn);

    DBGrid = new TExtGrid(this);
    DBGrid->SetColCount(int(std::size(kColWidths)));
    DBGrid->SetHeaders({DeviceWord(), "Serial No.", "Date/Time", "Author", "Description"});
    DBGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid asks for each cell as it paints. Every cell goes through DBFile.ReadRecord, whose
    // one-record cache spares a file read while cells of the same row follow one another.
    DBGrid->OnGetCell = [this](TExtGrid &, int col, int row, std::string &text) { DBGridGetCell(col, row, text); };
    DBGrid->OnSelectCell = [this](int, int row) { return DBGridSelectCell(row); };

    StatusBar = new QLabel(this);
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(panel);
    layout->addWidget(DBGrid, 1);
    layout->addWidget(StatusBar);

    // Each button and its menu item share one handler, so the tool row and the Edit menu act
    // alike, and a disabled pair fires neither.
    for (auto [button, item, handler] : {std::tuple {InsBtn, InsItem, &TDBForm::InsBtnClick},
                                         std::tuple {EditBtn, EditItem, &TDBForm::EditBtnClick},
                                         std::tuple {DelBtn, DelItem, &TDBForm::DelBtnClick}}) {
        connect(button, &QToolButton::clicked, this, Guarded([this, h = handler] { (this->*h)(); }));
        connect(item, &QAction::triggered, this, Guarded([this, h = handler] { (this->*h)(); }));
    }
    connect(OkBtn, &QPushButton::clicked, this, Guarded([this] { OkBtnClick(); }));
    // A double-click picks the record the same way OK does.
    connect(DBGrid, &TExtGrid::DblClick, this, Guarded([this] { OkBtnClick(); }));
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDBForm::DBGridGetCell(int col, int row, std::string &text)
{
    // Grid rows are record numbers 1..Count, and the blank row after them gets no text.
    if (row > DBFile.Count()) return;
    const CfgDbRecord rec = DBFile.ReadRecord(row);
    switch (col) {
    case 0: text = rec.Get(DbField::Device); break;
    case 1: text = rec.Get(DbField::SerialNo); break;
    case 2: text = DbDateTimeText(rec.DateTime()); break;
    case 3: text = rec.Get(DbField::Author); break;
    case 4: text = rec.Get(DbField::Description); break;
    default: break;
    }
}

bool TDBForm::DBGridSelectCell(int row)
{
    // Choosing the blank row is refused. selectionValid_ remembers this so that OK beeps instead
    // of acting, even while the grid's current row is still a record.
    const bool allowed = row <= DBFile.Count();
    if (allowed) ShowPosition(row);
    selectionValid_ = allowed;
    return allowed;
}

void TDBForm::ShowPosition(int n)
{
    StatusBar->setText(QStringLiteral("Current record: %1/%2").arg(n).arg(DBFile.Count()));
}

void TDBForm::EditAndStore(CfgDbRecord &rec)
{
    if (!EditRecordDialog(rec)) return;
    // SerialNo may have changed in the dialog, so the key is built again before Store finds the
    // record's place in key order. An edit that keeps the serial number meets its own stored copy,
    // so Store asks whether to overwrite it.
    TDBFile::MakeKey(rec);
    DBFile.Store(rec);
    // Store may add a record or leave Count as it was, so the grid only grows here. All rows are
    // repainted because the record can land anywhere in key order.
    if (DBGrid->RowCount() < DBFile.Count() + 1) DBGrid->SetRowCount(DBFile.Count() + 1);
    DBGrid->Invalidate();
    ShowPosition(DBGrid->Row());
}

void TDBForm::InsBtnClick()
{
    CfgDbRecord rec;
    rec.SetDateTime(OleDateNow());
    rec.Set(DbField::TemplateName, Settings.DefTpl);
    // Without a template, the record gets an empty command list. Commands is kept so the edit
    // dialog can list it.
    Commands = Template ? Template->GetConfiguration() : ConfigRecords {};
    // Nothing is stored when the commands cannot be packed; ListToData leaves rec unchanged in
    // that case.
    switch (TDBFile::ListToData(rec, Commands)) {
    case DbPackResult::TooLarge: return ShowWarning("Configuration too large for the database!");
    case DbPackResult::Unframeable: return ShowWarning("Configuration can't be stored in the database!");
    case DbPackResult::Packed: break;
    }
    EditAndStore(rec);
}

void TDBForm::EditBtnClick()
{
    const int row = DBGrid->Row();
    if (row > DBFile.Count()) return;
    CfgDbRecord rec = DBFile.ReadRecord(row);
    // Commands is filled from the stored data before the dialog lists it.
    TDBFile::DataToList(rec, Commands);
    EditAndStore(rec);
}

void TDBForm::DelBtnClick()
{
    const int row = DBGrid->Row();
    if (row > DBFile.Count() || !AskYesNo("Delete record?")) return;
    DBFile.DeleteRecord(row);
    // Deleting the last record moves the cursor to the new last one: with Count 5, deleting row 5
    // selects row 4. With no records left, the cursor stays on row 1, which is now the blank row.
    if (DBFile.Count() < row && DBFile.Count() > 0) DBGrid->SetRow(row - 1);
    DBGrid->Invalidate();
    ShowPosition(DBGrid->Row());
}

void TDBForm::OkBtnClick()
{
    const int row = DBGrid->Row();
    // A refused choice of the blank row, or a row past the end, only beeps. The flag is reset so
    // that the next OK acts on the grid's current row.
    if (!selectionValid_ || row > DBFile.Count()) {
        QApplication::beep();
        selectionValid_ = true;
        return;
    }
    const CfgDbRecord rec = DBFile.ReadRecord(row);
    const std::string name = rec.Get(DbField::TemplateName);

    // The template lies in the device folder of the record's device; the current device folder stays, and the
    // template remembers where it was read from.
    const std::string folder = ReadModelDevPath(rec.Get(DbField::Device));
    if (target_.LoadFromFile(name, folder)) {
        // A global template found this way becomes the default that Insert puts into new records.
        if (target_.Scope() == TemplateScope::Global) Settings.DefTpl = name;
    } else if (!AskYesNo("Template:" + TemplatePath(folder, name) + " not found.\r" + "Load anyway?")) {
        return;
    }
    TDBFile::DataToList(rec, Commands);
    RecordTitle = rec.Get(DbField::SerialNo) + " " + DbDateTimeText(rec.DateTime());
    accept();
}

bool TDBForm::EditRecordDialog(CfgDbRecord &rec)
{
    TDBEditForm dialog(this);
    // The closing parenthesis is added after Cut, so a long template name is shortened but the
    // bracket always stays.
    dialog.setWindowTitle(FromCp1252(Cut("Configuration data (" + rec.Get(DbField::TemplateName), 40) + ")"));
    dialog.DevEdit->setText(FieldText(rec, DbField::Device));
    dialog.SerEdit->setText(FieldText(rec, DbField::SerialNo));
    dialog.Authedit->setText(FieldText(rec, DbField::Author));
    dialog.DescEdit->setText(FieldText(rec, DbField::Description));
    // The commands are listed for viewing only. Just the four text fields are taken back, so the
    // record's data stays as it was packed.
    for (const std::string &command : Commands) dialog.CfgList->addItem(FromCp1252(BytesToDisplay(command, "<space>")));
    if (dialog.exec() != QDialog::Accepted) return false;
    rec.Set(DbField::Device, EditText(dialog.DevEdit));
    rec.Set(DbField::SerialNo, EditText(dialog.SerEdit));
    rec.Set(DbField::Author, EditText(dialog.Authedit));
    rec.Set(DbField::Description, EditText(dialog.DescEdit));
    return true;
}
