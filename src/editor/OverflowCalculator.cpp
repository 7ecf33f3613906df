/*
 * Computes the range of overflow times, in microseconds, for a scanner chosen from
 * Settings.OverflowList, a code distance and a module width. It then lists those values of the
 * current template entry that fall inside the range. Each scanner line gives scans per second,
 * mirrors and four constants K1 to K4. ScanComboChange loads a line, and Recalc reads every edit,
 * keeps the inputs in the file's globals for the next opening, and refills the list. The event
 * filter lets the number edits take only digits and a point, the spin buttons step the distance
 * and width, and the unit buttons switch between millimetres and inches.
 */
#include "OverflowCalculator.h"

#include "DialogLayout.h"
#include "SpinButton.h"
#include "common/BsTypes.h"
#include "model/Edition.h"
#include "model/Settings.h"
#include "model/Template.h"
#include "platform/Text.h"
#include "platform/qt/Cp1252.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/RadioTabStop.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <optional>

// The last inputs, held in millimetres after Recalc and kept across openings of the dialog;
// FormCreate puts them back into the edits.
double OverMinCD = 0;
double OverMaxCD = 0;
double OverX = 0;
// Combo index of the scanner chosen last; -1 for none.
int32_t OverScanner = -1;

namespace {

// Conversion factor for inch input; a module width in mils is also divided by 1000.
constexpr double kMmPerInch = 25.41;
const char *const kMicroSeconds = " \xB5s";   // a blank, the micro sign and "s"

std::string textOf(const QLineEdit *edit) { return ToCp1252(edit->text()); }
void setText(QLineEdit *edit, const std::string &text) { edit->setText(FromCp1252(text)); }

// One spin step on the grid of `step`s: up to the step above the one at or below x, down to the step below x;
// nothing for a step down from 0 or less. `reach` is the length of a step in steps.
std::optional<double> SpinStep(double x, double step, double reach, bool up)
{
    // With step 0.1 and reach 1.0001, x = 0.3 divides to just under 3 in binary floating point.
    // The extra 0.0001 still lifts the sum past 4, so the result is 0.4; with a reach of exactly 1
    // it would stay 0.3.
    if (up) return std::trunc(x / step + reach) * step;
    if (x > 0) return double(RoundUp(x / step - reach)) * step;
    return std::nullopt;
}

} // namespace

TOverForm::TOverForm(QWidget *owner) : QDialog(owner)
{
    buildControls();
    // FormCreate needs every control to exist, because it fills the combo and the edits and runs
    // ScanComboChange.
    FormCreate();
    FixDialogSize(*this, {308, 207});   // with the scanner types listed
    CenterOnScreen(*this);
}

void TOverForm::buildControls()
{
    setWindowTitle("Overflow value determination");
    QFont designFont = font();   // the design's 8 point form font, so the controls fit its client area
    designFont.setPointSize(8);
    setFont(designFont);
    auto *layout = new QGridLayout(this);

    // Every number edit sends its key presses through eventFilter to FilterChar; the two result
    // edits are read-only.
    auto numberEdit = [this](bool readOnly = false) {
        auto *edit = new QLineEdit;
        edit->setReadOnly(readOnly);
        edit->installEventFilter(this);
        return edit;
    };

    ScannerGroup = new QGroupBox("Scanner Params");
    auto *scanner = new QGridLayout(ScannerGroup);
    ScanLabel = new QLabel("Scanner Type");
    ScanCombo = new QComboBox;
    NSEdit = numberEdit();
    NMEdit = numberEdit();
    scanner->addWidget(ScanLabel, 0, 0);
    scanner->addWidget(ScanCombo, 0, 1);
    scanner->addWidget(new QLabel("Scans per second"), 1, 0);
    scanner->addWidget(NSEdit, 1, 1);
    scanner->addWidget(new QLabel("Number of mirrors"), 2, 0);
    scanner->addWidget(NMEdit, 2, 1);

    DistGroup = new QGroupBox("Distance of the code");
    auto *dist = new QGridLayout(DistGroup);
    MinCDEdit = numberEdit();
    MaxCDEdit = numberEdit();
    MinCDSpin = new TSpinButton(MinCDEdit);
    MaxCDSpin = new TSpinButton(MaxCDEdit);
    MinUM = new QLabel("mm");
    MaxUM = new QLabel("mm");
    dist->addWidget(new QLabel("Minimum"), 0, 0);
    dist->addWidget(MinCDEdit, 0, 1);
    dist->addWidget(MinCDSpin, 0, 2);
    dist->addWidget(MinUM, 0, 3);
    dist->addWidget(new QLabel("Maximum"), 1, 0);
    dist->addWidget(MaxCDEdit, 1, 1);
    dist->addWidget(MaxCDSpin, 1, 2);
    dist->addWidget(MaxUM, 1, 3);

    BarGroup = new QGroupBox("Module");
    auto *bar = new QGridLayout(BarGroup);
    XEdit = numberEdit();
    XSpin = new TSpinButton(XEdit);
    ModUM = new QLabel("mm");
    bar->addWidget(new QLabel("Width"), 0, 0);
    bar->addWidget(XEdit, 0, 1);
    bar->addWidget(XSpin, 0, 2);
    bar->addWidget(ModUM, 0, 3);

    OFGroup = new QGroupBox("Overflow");
    // The Overflow group is drawn in red, and through the event filter a click on it recalculates.
    QPalette red = OFGroup->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    OFGroup->setPalette(red);
    OFGroup->installEventFilter(this);
    auto *of = new QGridLayout(OFGroup);
    MinTDEdit = numberEdit(true);
    MaxTDEdit = numberEdit(true);
    TDList = new QListWidget;
    of->addWidget(new QLabel("Min"), 0, 0);
    of->addWidget(MinTDEdit, 0, 1);
    of->addWidget(new QLabel("Max"), 1, 0);
    of->addWidget(MaxTDEdit, 1, 1);
    of->addWidget(TDList, 2, 0, 1, 2);

    UnitGrp = new QGroupBox;
    auto *units = new QVBoxLayout(UnitGrp);
    MMBtn = new QRadioButton("Millimeters");
    INBtn = new QRadioButton("Inches");
    // Checked before the toggled connections below exist, so building the dialog runs no
    // MMBtnClick. FormCreate switches to inches when the settings ask for it.
    MMBtn->setChecked(true);
    units->addWidget(MMBtn);
    units->addWidget(INBtn);
    MakeOneTabStop({MMBtn, INBtn});

    OkBtn = new QPushButton("OK");
    CancelBtn = new QPushButton("Cancel");
    OkBtn->setDefault(true);

    // Two columns in the design's small client area: the inputs on the left; the results, the unit and the
    // buttons on the right, one below the other.
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    for (QGroupBox *group : {ScannerGroup, DistGroup, BarGroup, OFGroup, UnitGrp}) {
        group->layout()->setContentsMargins(4, 0, 4, 2);
        group->layout()->setSpacing(1);
    }
    for (QLineEdit *edit : {NSEdit, NMEdit, MinCDEdit, MaxCDEdit, XEdit, MinTDEdit, MaxTDEdit}) edit->setFixedSize(50, 18);
    ScanCombo->setFixedHeight(18);
    ScanCombo->setMinimumWidth(50);
    for (QPushButton *button : {OkBtn, CancelBtn}) {
        button->setMinimumWidth(60);
        button->setFixedHeight(23);
    }
    layout->addWidget(ScannerGroup, 0, 0);
    layout->addWidget(DistGroup, 1, 0);
    layout->addWidget(BarGroup, 2, 0);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(OFGroup);
    right->addWidget(UnitGrp);
    right->addStretch();
    right->addLayout(buttons);
    layout->addLayout(right, 0, 1, 3, 1);
    // The result list shows three whole rows of the dialog's font.
    TDList->addItem(QStringLiteral("0"));
    // sizeHintForRow needs an item, hence the temporary one that is cleared below. The frame is
    // counted twice, once for the top and once for the bottom.
    TDList->setFixedHeight(3 * TDList->sizeHintForRow(0) + 2 * TDList->frameWidth());
    TDList->clear();

    // activated fires only on the user's choice, so FormCreate calls ScanComboChange itself after
    // it sets the index.
    connect(ScanCombo, &QComboBox::activated, this, Guarded([this] { ScanComboChange(); }));
    for (QLineEdit *edit : {NSEdit, NMEdit, MinCDEdit, MaxCDEdit, XEdit, MinTDEdit, MaxTDEdit})
        connect(edit, &QLineEdit::editingFinished, this, Guarded([this] { Recalc(); }));
    connect(XSpin, &TSpinButton::UpClick, this, Guarded([this] { XSpinUpClick(); }));
    connect(XSpin, &TSpinButton::DownClick, this, Guarded([this] { XSpinDownClick(); }));
    connect(MinCDSpin, &TSpinButton::UpClick, this, Guarded([this] { CDSpinUpClick(MinCDEdit); }));
    connect(MinCDSpin, &TSpinButton::DownClick, this, Guarded([this] { CDSpinDownClick(MinCDEdit); }));
    connect(MaxCDSpin, &TSpinButton::UpClick, this, Guarded([this] { CDSpinUpClick(MaxCDEdit); }));
    connect(MaxCDSpin, &TSpinButton::DownClick, this, Guarded([this] { CDSpinDownClick(MaxCDEdit); }));
    // A unit button acts when it becomes checked, whether by a click or by the program.
    connect(MMBtn, &QRadioButton::toggled, this, Guarded([this] {
        if (MMBtn->isChecked()) MMBtnClick();
    }));
    connect(INBtn, &QRadioButton::toggled, this, Guarded([this] {
        if (INBtn->isChecked()) INBtnClick();
    }));
    connect(TDList, &QListWidget::itemSelectionChanged, this, Guarded([this] {
        // OK is usable only while a value in the list is chosen.
        OkBtn->setEnabled(!TDList->selectedItems().isEmpty());
    }));
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TOverForm::FormCreate()
{
    // For edition code 2 the groups and the type label get other titles; the inputs stay the same.
    if (EditionCode == 2) {
        ScannerGroup->setTitle("Reader Params");
        ScanLabel->setText("Reader Type");
        BarGroup->setTitle("Narrow Bar");
        DistGroup->setTitle("Reading distance");
    }
    // Each list line is Name=values. The combo shows the part before = in the list's order, so a
    // combo index is also an index into Settings.OverflowList.
    for (const std::string &line : Settings.OverflowList) ScanCombo->addItem(FromCp1252(StrBefore(line, "=")));
    // Widened to fit the longest scanner name.
    ScanCombo->setMinimumWidth(std::max(ScanCombo->minimumWidth(), ScanCombo->sizeHint().width()));
    setText(MinCDEdit, RealToStr(OverMinCD, 0, true));
    setText(MaxCDEdit, RealToStr(OverMaxCD, 0, true));
    setText(XEdit, RealToStr(OverX, 1, true));
    // A remembered index past the end of a shorter list becomes -1, meaning no scanner; -1 itself
    // passes through unchanged.
    ScanCombo->setCurrentIndex(OverScanner < ScanCombo->count() ? OverScanner : -1);
    ScanComboChange();
    if (Settings.Inches) INBtn->setChecked(true);   // runs INBtnClick
    // The scanner named like the connected reader wins over the one chosen last.
    for (int i = 0; i < ScanCombo->count(); ++i) {
        if (SameText(ToCp1252(ScanCombo->itemText(i)), Settings.ModelName)) {
            ScanCombo->setCurrentIndex(i);
            ScanComboChange();
            break;
        }
    }
}

void TOverForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show runs Recalc; hiding the dialog and showing it again keeps what was
    // entered.
    if (activated_) return;
    activated_ = true;
    ReportErrors([this] { Recalc(); });
}

int32_t TOverForm::SelectedValueIndex() const
{
    const QList<QListWidgetItem *> selected = TDList->selectedItems();
    // List rows hold only the values in range, so a row number differs from the value number.
    // FillValueList keeps the entry's value index in Qt::UserRole, and -1 means nothing is chosen.
    return selected.isEmpty() ? -1 : selected.first()->data(Qt::UserRole).toInt();
}

void TOverForm::ScanComboChange()
{
    const int i = ScanCombo->currentIndex();
    if (i >= 0 && i < int(Settings.OverflowList.size())) {
        // A comma is appended so the last field ends like the others. The fields are taken in
        // order: scans per second, mirrors, then K1 to K4, and a missing or unreadable constant
        // becomes 0. For example, S=1000,1,1,0,1,2 gives 1000 scans, 1 mirror, K1 1, K2 0, K3 1
        // and K4 2.
        std::string rest = StrAfter(Settings.OverflowList[std::size_t(i)], "=") + ",";
        setText(NSEdit, SplitStr(rest, kShortMax, ","));
        setText(NMEdit, SplitStr(rest, kShortMax, ","));
        for (double *k : {&K1, &K2, &K3, &K4}) *k = StrToRealDef(SplitStr(rest, kShortMax, ","), 0);
    } else {
        NSEdit->clear();
        NMEdit->clear();
    }
    OverScanner = i;
    Recalc();
}

void TOverForm::Recalc()
{
    const int32_t ns = StrToIntDef(textOf(NSEdit), 0);
    const int32_t nm = StrToIntDef(textOf(NMEdit), 0);
    OverMinCD = StrToRealDef(textOf(MinCDEdit), 0);
    OverMaxCD = StrToRealDef(textOf(MaxCDEdit), 0);
    OverX = StrToRealDef(textOf(XEdit), 0);
    // A maximum below the minimum is raised to it, in the edit too. This happens before the unit
    // conversion, so both values are compared in the unit typed.
    if (OverMaxCD < OverMinCD) {
        OverMaxCD = OverMinCD;
        setText(MaxCDEdit, RealToStr(OverMinCD, 2, true));
    }
    // In inch mode the edits hold inches and mils.
    if (Settings.Inches) {
        // For example, 10 mils give 25.41 × 10 / 1000 = 0.2541 mm, and 4 in give 101.64 mm.
        OverX = kMmPerInch * OverX / 1000;
        OverMinCD = kMmPerInch * OverMinCD;
        OverMaxCD = kMmPerInch * OverMaxCD;
    }
    // K2 is a distance offset: 0 is a valid constant (a scanner line "S=1000,1,1,0,1,2" gives results).
    const bool valid = ns > 0 && nm > 0 && K1 > 0 && K2 >= 0 && K3 > 0 && K4 > 0 && OverMinCD > 0 && OverMaxCD > 0 &&
                       OverX > 0;
    // Any 0 from an empty or unreadable edit lands here: both results show ?, and the list is left
    // as it is.
    if (!valid) {
        MinTDEdit->setText("?");
        MaxTDEdit->setText("?");
    } else {
        // Example with the line S=1000,1,1,0,1,2, distances 100 and 150 mm and a module of 0.3 mm:
        // m = 1000 and a = 100000, so minTD = 1 × 0.3 / 100000 × 1000000 = 3.0. Then b = 150000,
        // so maxTD = 2 × 0.3 / 150000 × 1000000 = 4.0.
        const double m = double(ns) / nm;
        const double a = m * K1 * (OverMinCD + K2);
        const double minTD = K3 * OverX * (1 / a) * 1000000;
        const double b = m * K1 * (OverMaxCD + K2);
        const double maxTD = K4 * OverX * (1 / b) * 1000000;
        setText(MinTDEdit, RealToStr(minTD, 1, false) + kMicroSeconds);
        setText(MaxTDEdit, RealToStr(maxTD, 1, false) + kMicroSeconds);
        FillValueList(minTD, maxTD);
    }
    // After a refill nothing is selected, so OK stays disabled until a value is picked again.
    OkBtn->setEnabled(!TDList->selectedItems().isEmpty());
}

const TTplEnt *TOverForm::Entry() const
{
    // The editor may hand over a row that is not (or no longer) an entry of the page.
    if (!Template || PageIndex < 0 || PageIndex >= Template->PageCount()) return nullptr;
    const TTplPag &page = Template->Pages(PageIndex);
    // The index counts only the page's visible entries.
    if (EntryIndex < 0 || EntryIndex >= page.VisibleCount()) return nullptr;
    return &page.Visible(EntryIndex);
}

void TOverForm::FillValueList(double minTD, double maxTD)
{
    TDList->clear();
    const TTplEnt *entry = Entry();
    if (!entry) return;
    for (int32_t i = 0; i < entry->ValueCount(); ++i) {
        TTplValueInfo info;
        entry->GetValueInfo(i, info);
        // A value name is read as the number before its micro sign, so a name like 2.5 followed by
        // the sign gives 2.5. A name without a number reads as 0 and is never listed, because a
        // valid range lies above 0.
        const std::string text = Trim(StrBefore(info.Name.str(), "\xB5"));
        const double v = StrToRealDef(text, 0);
        // Both ends count: with the range 3.0 to 4.0, the values 3 and 4 are both listed.
        if (minTD <= v && v <= maxTD) {
            auto *item = new QListWidgetItem(FromCp1252(text + kMicroSeconds), TDList);
            item->setData(Qt::UserRole, i);
        }
    }
}

bool TOverForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the seven number edits have their keys filtered, and FilterChar's answer decides
    // whether the key is swallowed.
    if (event->type() == QEvent::KeyPress) {
        for (QLineEdit *edit : {NSEdit, NMEdit, MinCDEdit, MaxCDEdit, XEdit, MinTDEdit, MaxTDEdit}) {
            if (watched != edit) continue;
            bool consumed = false;
            ReportErrors([&] { consumed = FilterChar(edit, static_cast<const QKeyEvent &>(*event)); });
            return consumed;
        }
    }
    // A click on the Overflow group recalculates, and the event still goes on to the group.
    if (watched == OFGroup && event->type() == QEvent::MouseButtonPress) ReportErrors([this] { Recalc(); });
    return QDialog::eventFilter(watched, event);
}

bool TOverForm::FilterChar(QLineEdit *edit, const QKeyEvent &key)
{
    // Keys without a character (arrows, Home, Delete) and Escape for the dialog are not characters to filter.
    const QString text = key.text();
    if (text.isEmpty() || key.key() == Qt::Key_Delete || key.key() == Qt::Key_Escape) return false;
    // Enter is swallowed so it cannot reach the dialog's default OK button. Instead it
    // recalculates and moves the focus on, as Tab would.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        Recalc();
        focusNextChild();
        return true;
    }
    const QChar c = text.front();
    // A comma is entered as a point, so typing 0,3 gives the same as 0.3.
    if (c == ',') {
        edit->insert(".");
        return true;
    }
    // Backspace, Tab, the point and digits pass to the edit. Anything else, a minus sign included,
    // beeps and is dropped, so no negative value can be typed.
    if (c == '\b' || c == '\t' || c == '.' || (c >= '0' && c <= '9')) return false;
    QApplication::beep();
    return true;
}

void TOverForm::XSpinClick(bool up)
{
    std::optional<double> x = SpinStep(StrToRealDef(textOf(XEdit), 0), Settings.Inches ? 4 : 0.1, 1.0001, up);
    // In inches the step is 4 mils, so a first step up from 0 gives 4, which is replaced by 5. The
    // next step from 5 gives trunc(1.25 + 1.0001) × 4 = 8.
    if (x && Settings.Inches && *x == 4) x = 5;   // the narrowest module in mils is 5
    // A step down from 0 or less leaves the edit unchanged; Recalc runs in either case.
    if (x) setText(XEdit, RealToStr(*x, 1, true));
    Recalc();
}

void TOverForm::CDSpinClick(QLineEdit *edit, bool up)
{
    // Distances step by 25 mm or by 1 in on the grid: a step up from 60 mm gives trunc(2.4 + 1) ×
    // 25 = 75, and a step up from 50 mm also gives 75.
    const std::optional<double> d = SpinStep(StrToRealDef(textOf(edit), 0), Settings.Inches ? 1 : 25, 1, up);
    if (d) setText(edit, RealToStr(*d, 1, true));
    Recalc();
}

void TOverForm::SetUnit(bool inches)
{
    Settings.Inches = inches;
    // The unit choice is saved at once.
    SaveSettings();
    ModUM->setText(inches ? "mils" : "mm");
    MinUM->setText(inches ? "in" : "mm");
    MaxUM->setText(inches ? "in" : "mm");
    // Values typed in the other unit would be misread, so the inputs are cleared, and Recalc then
    // shows ? until new values are typed.
    XEdit->clear();
    MinCDEdit->clear();
    MaxCDEdit->clear();
    Recalc();
}
