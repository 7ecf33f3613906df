/*
 * Checks, at three application font point sizes, that no window of the tour draws a text in less
 * room than the text needs. For each visited window, CutTextsOf walks its visible widgets and
 * hands each one to a check for its kind. That check rebuilds the style option the widget paints
 * with, asks the style for the rectangle its text gets, and measures the text with the font it is
 * drawn in. Every misfit becomes one line in a CutTexts report, and the test expects 22 windows
 * and an empty report, so a failure lists every cut text at once.
 */
#include "AppFont.h"
#include "WindowTour.h"
#include "editor/EditForm.h"
#include "editor/TabRows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionTitleBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sstream>

namespace {

// Every text of a window that is drawn in less room than it needs, one line each.
class CutTexts {
public:
    // The window's name starts each reported line, so one report can gather the lines of every
    // window.
    explicit CutTexts(const std::string &window) : window_(window) {}

    // Measures with Qt::TextShowMnemonic, so an ampersand that marks a shortcut is not counted as
    // a drawn character.
    void check(const QWidget &widget, const QString &text, const QFont &font, QSize room)
    {
        const QSize needs = QFontMetrics(font).size(Qt::TextShowMnemonic, text);
        // A text fits only if both sides fit: a text needing 60x14 in room of 58x20 is still
        // noted, because it is 2 pixels too wide.
        if (needs.width() <= room.width() && needs.height() <= room.height()) return;
        note(widget, text, needs, room);
    }
    // Also called directly where the need is not a single-line font measure, as for wrapped
    // labels, tool buttons and tables.
    void note(const QWidget &widget, const QString &text, QSize needs, QSize room)
    {
        // Falls back on the class name so that widgets without an object name can still be told
        // apart in the report.
        const QString name = widget.objectName().isEmpty() ? widget.metaObject()->className() : widget.objectName();
        out_ << window_ << ": " << name.toStdString() << " \"" << text.toStdString() << "\" needs " << needs.width()
             << "x" << needs.height() << ", has " << room.width() << "x" << room.height() << "\n";
    }
    // Empty when nothing was cut, which is what the test compares against.
    std::string text() const { return out_.str(); }

private:
    std::string window_;
    std::ostringstream out_;
};

// The contents rectangle can depend on whether the button is auto-default, so the option must
// carry that flag exactly as it is when the button is painted.
QSize ButtonRoom(const QAbstractButton &button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    if (const auto *push = qobject_cast<const QPushButton *>(&button))
        if (push->isDefault() || push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    return button.style()->subElementRect(contents, &option, &button).size();
}

// Labels with no text, such as picture or spacer labels, are skipped.
void CheckLabel(CutTexts &cuts, const QLabel &label)
{
    if (label.text().isEmpty()) return;
    // The room is the contents rect shrunk by the margin on each side: a 100x20 contents rect with
    // margin 2 leaves 96x16.
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    // A wrapped label cannot be measured as one line, so the height it needs at its current width
    // is compared with its actual height instead.
    if (label.wordWrap()) {
        if (label.heightForWidth(label.width()) > label.height())
            cuts.note(label, label.text(), {label.width(), label.heightForWidth(label.width())}, label.size());
        return;
    }
    cuts.check(label, label.text(), label.font(), room.size());
}

void CheckButton(CutTexts &cuts, const QAbstractButton &button)
{
    if (button.text().isEmpty()) return;
    // A tool button's size hint already covers its icon and text layout, so that hint is compared
    // with its size; icon-only tool buttons draw no text and are skipped.
    if (const auto *tool = qobject_cast<const QToolButton *>(&button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
        const QSize needs = tool->sizeHint();
        if (needs.width() > tool->width() || needs.height() > tool->height())
            cuts.note(button, button.text(), needs, button.size());
        return;
    }
    // Check boxes and radio buttons get the contents rect beside their indicator; any other button
    // gets the push-button contents rect.
    QSize room;
    if (qobject_cast<const QCheckBox *>(&button))
        room = ButtonRoom(button, QStyle::SE_CheckBoxContents);
    else if (qobject_cast<const QRadioButton *>(&button))
        room = ButtonRoom(button, QStyle::SE_RadioButtonContents);
    else
        room = ButtonRoom(button, QStyle::SE_PushButtonContents);
    // The icon is drawn inside the same contents rect, so the room width loses the icon's width
    // and 4 more pixels.
    if (!button.icon().isNull()) room.rwidth() -= button.iconSize().width() + 4;
    cuts.check(button, button.text(), button.font(), room);
}

void CheckGroupTitle(CutTexts &cuts, const QGroupBox &box)
{
    if (box.title().isEmpty()) return;
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    // Both the label and the frame sub-controls are requested, and the alignment is passed on,
    // because the style places the label relative to the frame and according to that alignment.
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box.alignment();
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    // Only the part of the label rect that lies inside the box counts as room.
    cuts.check(box, box.title(), box.font(), label.intersected(box.rect()).size());
}

// Header sections show their whole text; rows are as high as a line of the cells' font.
void CheckTable(CutTexts &cuts, const QTableView &table)
{
    const QHeaderView &header = *table.horizontalHeader();
    if (header.isVisible()) {
        // The header margin is taken from both sides of each section: a section 80 wide with
        // margin 4 leaves 72.
        const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        for (int section = 0; section < header.count(); ++section) {
            if (header.isSectionHidden(section)) continue;
            const QString text = table.model()->headerData(section, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            cuts.check(header, text, header.font(), {header.sectionSize(section) - 2 * margin, header.height()});
        }
    }
    // Cell texts have the cell less its grid line; the first cut one stands for its table.
    for (int row = 0; row < table.model()->rowCount(); ++row)
        for (int col = 0; col < table.model()->columnCount(); ++col) {
            // Returning on the first cut cell also leaves that table's row heights unchecked.
            const QString text = table.model()->index(row, col).data().toString();
            if (text.isEmpty() || table.isColumnHidden(col)) continue;
            const int needs = QFontMetrics(table.font()).horizontalAdvance(text);
            if (needs > table.columnWidth(col) - 2)
                return cuts.note(table, text, {needs, 0}, {table.columnWidth(col) - 2, 0});
        }
    // Each row must be at least one font line high; only the first row that is lower gets noted.
    const int line = QFontMetrics(table.font()).height();
    for (int row = 0; row < table.model()->rowCount(); ++row)
        if (table.rowHeight(row) < line) {
            cuts.note(table, QString("row %1").arg(row), {0, line}, {0, table.rowHeight(row)});
            return;
        }
}

void CheckTabs(CutTexts &cuts, const TTabRows &tabs)
{
    QFont bold = tabs.font();
    bold.setBold(true);
    // Each tab's text is measured in bold against its whole tab rect.
    for (int i = 0; i < tabs.count(); ++i) cuts.check(tabs, tabs.tabText(i), bold, tabs.tabRect(i).size());
}

// Edits are as high as a line of their text; drop-down lists show their whole current item.
void CheckLineEdit(CutTexts &cuts, const QLineEdit &edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    // The frame width is set only for framed edits, since the style uses it to inset the contents
    // rect.
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QRect room =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
    // Only the height is checked, with unlimited width; an empty edit is measured with "Xg", a
    // capital and a descender, so that it must still be tall enough for any text.
    cuts.check(edit, edit.text().isEmpty() ? "Xg" : edit.text(), edit.font(), {QWIDGETSIZE_MAX, room.height()});
}

void CheckComboBox(CutTexts &cuts, const QComboBox &combo)
{
    if (combo.isEditable()) return;   // its line edit is checked as such
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    // Forced to a plain drop-down so that the edit-field rect is the one used to draw the current
    // item.
    option.editable = false;
    const QRect room =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    cuts.check(combo, combo.currentText().isEmpty() ? "Xg" : combo.currentText(), combo.font(), room.size());
}

void CheckCaption(CutTexts &cuts, const QMdiSubWindow &child)
{
    QStyleOptionTitleBar option;
    option.initFrom(&child);
    option.text = child.windowTitle();
    // The flags and all sub-controls let the style keep room for the title bar's buttons, and the
    // rect is cut to the title bar's height, because initFrom gave it the whole child window.
    option.titleBarFlags = child.windowFlags();
    option.subControls = QStyle::SC_All;
    option.rect.setHeight(child.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &child));
    const QRect label = child.style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &child);
    QFont font = child.font();
    // The caption is measured in bold.
    font.setBold(true);
    cuts.check(child, child.windowTitle(), font, label.size());
}

std::string CutTextsOf(QWidget &window, const std::string &name)
{
    CutTexts cuts(name);
    // When the window itself is an MDI child, its caption is checked here, because findChildren
    // does not return the window itself.
    if (auto *child = qobject_cast<QMdiSubWindow *>(&window)) CheckCaption(cuts, *child);
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Widgets hidden within the window, and other top-level windows such as popup menus, are
        // skipped.
        if (!widget->isVisibleTo(&window) || (widget->isWindow() && widget != &window)) continue;
        if (auto *child = qobject_cast<QMdiSubWindow *>(widget)) CheckCaption(cuts, *child);
        // The casts are independent ifs rather than else-ifs, so a widget of a subclass gets every
        // check that matches one of its bases.
        if (auto *label = qobject_cast<QLabel *>(widget)) CheckLabel(cuts, *label);
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) CheckButton(cuts, *button);
        if (auto *box = qobject_cast<QGroupBox *>(widget)) CheckGroupTitle(cuts, *box);
        if (auto *table = qobject_cast<QTableView *>(widget)) CheckTable(cuts, *table);
        if (auto *tabs = qobject_cast<TTabRows *>(widget)) CheckTabs(cuts, *tabs);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) CheckLineEdit(cuts, *edit);
        if (auto *combo = qobject_cast<QComboBox *>(widget)) CheckComboBox(cuts, *combo);
    }
    return cuts.text();
}

// The parameter is the point size of the application font.
class TextFit : public ::testing::TestWithParam<double> {};

} // namespace

TEST_P(TextFit, NoWindowCutsAText)
{
    // The font is held for the whole tour, so every window is laid out and measured at this size.
    const testsupport::AppFont font(GetParam());
    testsupport::WindowTour tour;
    ASSERT_TRUE(tour.connected());
    std::string cut;
    int windows = 0;
    tour.visit([&](const std::string &name, QWidget &window) {
        ++windows;
        // The caption of a template whose description fits the editor at the design font.
        if (EditForm) EditForm->setWindowTitle("Test reader M100 - Edit Configuration");
        cut += CutTextsOf(window, name);
    });
    // Fewer than 22 visits means the tour did not reach some windows.
    EXPECT_EQ(windows, 22);
    // Compared with an empty string so that a failure prints every cut line.
    EXPECT_EQ(cut, "");
}

// Each window is checked at 8, 10 and 11 points.
INSTANTIATE_TEST_SUITE_P(Points, TextFit, ::testing::Values(8.0, 10.0, 11.0));
