/*
 * Edits the terminal macros kept in Settings.TermMacroList in a modal Qt dialog. loadMacros splits
 * each "name=bytes" line into three parallel vectors (names_, values_, keys_), one entry per
 * McList row. McListClick first writes the edit fields back into the row that was current
 * (current_), then shows the newly selected row. Every handler that changes the selection does so
 * with McList's signals blocked and then calls McListClick itself, so that step runs exactly once.
 * OK checks the names, rebuilds TermMacroList and TermMacroKeys from the rows, sorts them, takes
 * the Serial Start and Stop bytes from their combos, and saves.
 */
#include "MacroEditor.h"

#include "ByteLineEdit.h"
#include "common/BsTypes.h"
#include "common/Wrn.h"
#include "model/Edition.h"
#include "model/Settings.h"
#include "platform/Text.h"
#include "platform/qt/Cp1252.h"
#include "platform/qt/DesignSize.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/ScreenPlacement.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Placeholder name for a new row. A row still named this way, or with an empty name, is skipped by
// the name check and is not stored on OK.
const char *const kUnnamed = "...";

// Auto-default is off, so a focused button never takes over Enter; Enter stays with OK, which is
// made the default.
QPushButton *button(const char *caption, const char *hint = "")
{
    auto *b = new QPushButton(caption);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    ShrinkableToText(*b);
    return b;
}

QGroupBox *groupOf(const char *title, QWidget *content)
{
    auto *group = new QGroupBox(title);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(content);
    return group;
}

} // namespace

TMacroForm::TMacroForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Macro Editor");
    buildControls();
    if (EditionCode == 2) {
        StartGrp->setTitle("ASCII Start");
        StopGrp->setTitle("ASCII Stop");
    }
    loadMacros();
    FixDialogSize(*this, {367, 201});
    CenterOnScreen(*this);
}

void TMacroForm::buildControls()
{
    InsBtn = button("&New", "New macro");
    DelBtn = button("&Del", "Delete macro");
    DefBtn = button("D&ef", "Defaults");
    OkBtn = button("&Ok");
    OkBtn->setDefault(true);
    CancelBtn = button("&Cancel");
    McList = new QListWidget;
    NameEdit = new QLineEdit;
    NameEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^=]*")), NameEdit));
    NameGroup = groupOf("Name", NameEdit);
    CmdEdit = new TByteLineEdit(TByteLineEdit::TKeys::Macro);
    ChrCombo = new QComboBox;
    CmdGroup = new QGroupBox("Command");
    auto *cmd = new QGridLayout(CmdGroup);
    cmd->setContentsMargins(4, 2, 4, 4);
    cmd->setSpacing(3);
    cmd->addWidget(CmdEdit, 0, 0, 1, 2);
    cmd->addWidget(new QLabel("Special chars"), 1, 0);
    cmd->addWidget(ChrCombo, 1, 1);
    StartCombo = new QComboBox;
    StopCombo = new QComboBox;
    StartGrp = groupOf("Serial Start", StartCombo);
    StopGrp = groupOf("Serial Stop", StopCombo);

    auto *rowButtons = new QHBoxLayout;
    for (QPushButton *b : {InsBtn, DelBtn, DefBtn}) rowButtons->addWidget(b);
    auto *closing = new QHBoxLayout;
    closing->addWidget(OkBtn);
    closing->addWidget(CancelBtn);
    auto *left = new QVBoxLayout;
    left->addLayout(rowButtons);
    left->addWidget(McList, 1);
    left->addLayout(closing);
    auto *serial = new QHBoxLayout;
    serial->addWidget(StartGrp);
    serial->addWidget(StopGrp);
    auto *right = new QVBoxLayout;
    right->addWidget(NameGroup);
    right->addWidget(CmdGroup);
    right->addLayout(serial);
    right->addStretch();
    // The byte lists are as wide as their longest name, not their longest item.
    for (QComboBox *combo : {ChrCombo, StartCombo, StopCombo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(7);
    }
    // A minimum width of 1 lets the list narrow below its longest name, so the 2:3 stretch split
    // below decides the column widths.
    McList->setMinimumWidth(1);
    for (QBoxLayout *box : {static_cast<QBoxLayout *>(rowButtons), static_cast<QBoxLayout *>(left),
                            static_cast<QBoxLayout *>(serial), static_cast<QBoxLayout *>(closing),
                            static_cast<QBoxLayout *>(right)})
        box->setSpacing(3);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // Row changes made by the user arrive here; every row change made in code blocks this signal
    // and calls McListClick directly instead.
    connect(McList, &QListWidget::currentRowChanged, this, Guarded([this] { McListClick(); }));
    connect(InsBtn, &QPushButton::clicked, this, Guarded([this] { InsBtnClick(); }));
    connect(DelBtn, &QPushButton::clicked, this, Guarded([this] { DelBtnClick(); }));
    connect(DefBtn, &QPushButton::clicked, this, Guarded([this] { DefBtnClick(); }));
    connect(OkBtn, &QPushButton::clicked, this, Guarded([this] { OkBtnClick(); }));
    connect(CancelBtn, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    // The chosen item's index is inserted as the byte itself, so item i of ChrCombo must stand for
    // byte i.
    connect(ChrCombo, &QComboBox::activated, this, Guarded([this] {
        if (ChrCombo->currentIndex() >= 0) InsertCmdChar(uint8_t(ChrCombo->currentIndex()));
    }));
}

bool TMacroForm::event(QEvent *e)
{
    // Activation is handled first; the event still goes to QDialog afterwards.
    if (e->type() == QEvent::WindowActivate) ReportErrors([this] { FormActivate(); });
    return QDialog::event(e);
}

// A line without "=" is taken whole as the name. Keys come from TermMacroKey, which gives an empty
// key when TermMacroKeys is shorter than the list.
void TMacroForm::loadMacros()
{
    names_.clear();
    values_.clear();
    keys_.clear();
    for (std::size_t i = 0; i < Settings.TermMacroList.size(); ++i) {
        const std::string &line = Settings.TermMacroList[i];
        names_.push_back(line.find('=') == std::string::npos ? line : StrBefore(line, "="));
        values_.push_back(StrAfter(line, "="));
        keys_.push_back(TermMacroKey(i));
    }
    // Resets current_ so the next McListClick does not write the edit fields into a row of the
    // discarded lists.
    current_ = -1;
    showNames(-1);
}

void TMacroForm::showNames(int selected)
{
    // Blocks signals so that clear() and setCurrentRow() do not re-enter McListClick while the
    // list is rebuilt.
    const QSignalBlocker quiet(McList);
    McList->clear();
    for (const std::string &name : names_) McList->addItem(FromCp1252(name));
    McList->setCurrentRow(selected);
}

void TMacroForm::FormActivate()
{
    // Does nothing when a row is already selected or there are no macros; otherwise selects row 0
    // quietly and shows it once.
    if (McList->currentRow() >= 0 || McList->count() == 0) return;
    {
        const QSignalBlocker quiet(McList);
        McList->setCurrentRow(0);
    }
    McListClick();
}

// Worked case: the user renames row 0 to "Reset", then clicks row 2. Here selected is 2, names_[0]
// becomes "Reset", the list is redrawn with row 2 still selected so row 0 shows its new name, the
// fields load row 2, and current_ becomes 2. When selected equals current_ (as called from OK),
// this just stores the open row's edits.
void TMacroForm::McListClick()
{
    const int selected = McList->currentRow();
    if (current_ >= 0 && std::size_t(current_) < names_.size()) {
        names_[std::size_t(current_)] = ToCp1252(NameEdit->text());
        values_[std::size_t(current_)] = CmdEdit->Bytes();
        showNames(selected);
    }
    // Row -1 (nothing selected) empties both fields.
    if (selected < 0) {
        CmdEdit->SetBytes("");
        NameEdit->clear();
    } else {
        CmdEdit->SetBytes(values_[std::size_t(selected)]);
        NameEdit->setText(FromCp1252(names_[std::size_t(selected)]));
    }
    current_ = selected;
}

// The new row has no INI key. current_ still names the previous row, so McListClick saves that
// row's edits before showing the empty new one.
void TMacroForm::InsBtnClick()
{
    names_.push_back(kUnnamed);
    values_.emplace_back();
    keys_.emplace_back();
    {
        const QSignalBlocker quiet(McList);
        McList->addItem(kUnnamed);
        McList->setCurrentRow(McList->count() - 1);
    }
    McListClick();
}

void TMacroForm::DelBtnClick()
{
    const int selected = McList->currentRow();
    if (selected < 0) return;
    names_.erase(names_.begin() + selected);
    values_.erase(values_.begin() + selected);
    // The three vectors are erased at the same index to stay parallel with the rows.
    keys_.erase(keys_.begin() + selected);
    {
        const QSignalBlocker quiet(McList);
        delete McList->takeItem(selected);
        McList->setCurrentRow(-1);
    }
    // Clearing current_ keeps the deleted row's fields from being written into the row that now
    // has its index; row -1 then clears the fields.
    current_ = -1;
    McListClick();
}

void TMacroForm::DefBtnClick()
{
    // Because loadMacros resets current_, edits in the open fields are dropped, not saved, and
    // McListClick only clears the fields.
    loadMacros();
    McListClick();
}

void TMacroForm::InsertCmdChar(uint8_t b)
{
    CmdEdit->InsertByte(b);
    CmdEdit->setFocus();
}

// Empty and placeholder names are skipped because OK does not store them.
bool TMacroForm::NamesCanBeStored()
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].empty() || names_[i] == kUnnamed) continue;
        std::string fault = MacroNameFault(names_[i]);
        // A name may come as often as the INI held it: names outside Windows-1252 can read the same there.
        const auto named = [&](const std::string &name) { return SameText(name, names_[i]); };
        const auto held = std::count_if(Settings.TermMacroList.begin(), Settings.TermMacroList.end(),
                                        [&](const std::string &line) { return named(StrBefore(line, "=")); });
        // A row is a duplicate when the earlier rows with the same name reach max(held, 1). With
        // held 0, the second "reset"/"Reset" fails. With held 2, the second passes and the third
        // fails.
        const auto earlier = std::count_if(names_.begin(), names_.begin() + std::ptrdiff_t(i), named);
        if (fault.empty() && earlier >= std::max<std::ptrdiff_t>(held, 1))
            fault = "Two macros are named \"" + names_[i] + "\": names must differ in more than case.";
        if (fault.empty()) continue;
        {
            // The faulty row is selected quietly; McListClick then shows it, and the name field
            // gets the focus for correction.
            const QSignalBlocker quiet(McList);
            McList->setCurrentRow(int(i));
        }
        McListClick();
        NameEdit->setFocus();
        ShowWarning(fault);
        return false;
    }
    return true;
}

void TMacroForm::OkBtnClick()
{
    // Stores the open row's edits into the vectors before they are checked and copied.
    McListClick();
    if (!NamesCanBeStored()) return;
    Settings.TermMacroList.clear();
    Settings.TermMacroKeys.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].empty() || names_[i] == kUnnamed) continue;
        Settings.TermMacroList.push_back(names_[i] + "=" + values_[i]);
        // Keys are pushed in step with the lines so that SortTermMacros moves each key along with
        // its macro.
        Settings.TermMacroKeys.push_back(keys_[i]);
    }
    SortTermMacros();
    // A combo with no current item (index -1) leaves its setting unchanged.
    if (StartCombo->currentIndex() >= 0) Settings.SerialStart = uint8_t(StartCombo->currentIndex());
    if (StopCombo->currentIndex() >= 0) Settings.SerialStop = uint8_t(StopCombo->currentIndex());
    SaveSettings();
    accept();
}
