/*
 * Implements the dialogs interface with Qt widgets: message boxes, a file dialog, the clipboard,
 * the beep and modal forms. Each modal entry point runs the BeforeModal hook first, then blocks in
 * the widget's exec. Open and save share one file routine, which writes the chosen path back into
 * the dialog record. Forms are shown through callbacks registered under the form's address.
 */
#include "forms/qt/QtDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "forms/Controls.h"
#include "forms/qt/FileFilter.h"

QtDialogs::QtDialogs(QWidget *parent, QString title) : Parent(parent), Title(std::move(title)) {}

void QtDialogs::ShowViewsFirst() const {
    if (BeforeModal)
        BeforeModal();
}

void QtDialogs::Box(int icon, const QString &title, const std::string &text) {
    ShowViewsFirst();
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), title, QString::fromStdString(text),
                    QMessageBox::Ok, Parent);
    box.exec();
}

void QtDialogs::Information(const std::string &text) {
    Box(QMessageBox::Information, "Information", text);
}
void QtDialogs::Error(const std::string &text) {
    Box(QMessageBox::Critical, "Error", text);
}
void QtDialogs::Message(const std::string &text) {
    Box(QMessageBox::NoIcon, Title, text);
}

std::optional<std::string> QtDialogs::File(TFileDialog &dlg, bool save) {
    ShowViewsFirst();
    QFileDialog fd(Parent, QString::fromStdString(dlg.Title));
    fd.setOption(QFileDialog::DontUseNativeDialog);
    fd.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open with FileMustExist requires an existing file; saves and other opens accept any
    // name.
    fd.setFileMode(save || !dlg.FileMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtNameFilters(dlg.Filter);
    if (!filters.isEmpty())
        fd.setNameFilters(filters);
    fd.setDefaultSuffix(QtDefaultSuffix(dlg.DefaultExt));
    if (!dlg.InitialDir.empty())
        fd.setDirectory(QString::fromStdString(dlg.InitialDir));
    // InitialDir takes precedence. The last file's folder is used only when no InitialDir is given
    // and that folder exists, and the file's name is preselected either way.
    if (!dlg.FileName.empty()) {
        const QFileInfo last(QString::fromStdString(dlg.FileName));
        if (dlg.InitialDir.empty() && last.dir().exists())
            fd.setDirectory(last.dir());
        fd.selectFile(last.fileName());
    }
    // Cancel, or acceptance with nothing chosen, returns nullopt and leaves dlg.FileName as it
    // was.
    if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty())
        return std::nullopt;
    dlg.FileName = fd.selectedFiles().first().toStdString();
    return dlg.FileName;
}

std::optional<std::string> QtDialogs::OpenFile(TFileDialog &dlg) {
    return File(dlg, false);
}
std::optional<std::string> QtDialogs::SaveFile(TFileDialog &dlg) {
    return File(dlg, true);
}

void QtDialogs::SetClipboardText(const std::string &text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtDialogs::Beep() {
    QApplication::beep();
}

void QtDialogs::RegisterForm(const TForm &form, std::function<void()> exec) {
    // Registering the same form again replaces its earlier callback.
    Forms[&form] = std::move(exec);
}

// A form that was never registered is not shown, but Showing still goes true and back, and
// BeforeModal still runs.
void QtDialogs::ShowModal(TForm &form) {
    auto it = Forms.find(&form);
    form.Showing = true;
    ShowViewsFirst();
    if (it != Forms.end())
        it->second();
    form.Showing = false;
}
