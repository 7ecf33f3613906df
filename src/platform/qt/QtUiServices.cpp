/*
 * Shows this program's questions, warnings, notices and file choosers as Qt dialogs owned by the
 * window that asks and kept above it. Every message box goes through runMessageBox and both file
 * choosers through runFileDialog, so owner and stacking are set in one place each.
 * DialogNameFilters turns a filter text of description and pattern pairs separated by '|' into the
 * filter list that the file dialog reads.
 */
#include "QtUiServices.h"

#include "Cp1252.h"
#include "DialogOwner.h"
#include "FileNameText.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Message texts use CR or CR LF as line breaks; a file name in them reads as the file system names it.
QString messageText(const std::string &text)
{
    QString t = FromTextWithFileNames(text);
    // CR LF must become one newline before lone CRs are turned into newlines; the other order
    // would make each CR LF two line breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// A message box above the window that asks; the first of its buttons is the default.
QMessageBox::StandardButton runMessageBox(QMessageBox::Icon icon, const QString &title, const std::string &text,
                                          QMessageBox::StandardButton first, QMessageBox::StandardButtons others = {})
{
    // DialogOwner may return nothing, in which case the box has no parent window.
    QMessageBox box(icon, title, messageText(text), first | others, DialogOwner());
    box.setDefaultButton(first);
    StayAboveOwner(box);
    // exec returns the pressed button's value, so it converts straight back to a StandardButton.
    return QMessageBox::StandardButton(box.exec());
}

std::optional<std::string> runFileDialog(const FileDialogRequest &request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(DialogOwner(), FromCp1252(request.title), FromFileName(request.initialDir));
    StayAboveOwner(dialog);
    dialog.setAcceptMode(mode);
    // A save may name a new file, while an open accepts only one that exists.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);   // the program asks its own question
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.filter.empty()) dialog.setNameFilter(DialogNameFilters(request.filter));
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(FromCp1252(request.defaultExt));
    // A name with '*' is a pattern, not a file, so nothing is preselected then.
    if (!request.fileName.empty() && request.fileName.find('*') == std::string::npos)
        dialog.selectFile(FromFileName(request.fileName));
    // A cancelled dialog and an accepted one with no selection both give no name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ToFileName(dialog.selectedFiles().first());
}

} // namespace

QString DialogNameFilters(const std::string &filter)
{
    const QStringList parts = FromCp1252(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in description and pattern pairs, and a final part with no partner is dropped.
    // For example "Text (*.txt)|*.txt;*.*" gives "Text (*.txt *.TXT *)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "*.*" means every file, also one without a dot in its name.
            QString pattern = p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed();
            patterns << pattern;
            // Lower and upper case forms are added only when they differ, so "*.Txt" yields "*.Txt
            // *.txt *.TXT" and "*" yields just "*".
            if (pattern.toLower() != pattern) patterns << pattern.toLower();
            if (pattern.toUpper() != pattern) patterns << pattern.toUpper();
        }
        QString description = parts[i];
        // A trailing parenthesised pattern list is removed from the description and rebuilt from
        // the actual patterns.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\(.*\\)\\s*$")));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    // ";;" separates multiple filters in one QFileDialog name filter string.
    return filters.join(QStringLiteral(";;"));
}

bool QtUiServices::AskYesNo(const std::string &text)
{
    // Only Yes counts as consent; any other result of the box returns false.
    return runMessageBox(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Yes, QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtUiServices::ShowWarning(const std::string &text)
{
    runMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok);
}

void QtUiServices::ShowInformation(const std::string &text)
{
    runMessageBox(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
}

std::optional<std::string> QtUiServices::SaveFileName(const FileDialogRequest &request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

std::optional<std::string> QtUiServices::OpenFileName(const FileDialogRequest &request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}
