#include "filedialogs.h"

#include "dmstoresettings.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {

// Runs a dialog made with these arguments and set up by setUp, and returns what it chose. The dialog is
// made inside the store's scope, since it reads the store as it is made, and goes before the scope does,
// once the store's place was made safe again for the write it makes as it goes.
template <typename SetUp>
QStringList run(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                SetUp setUp)
{
    Drummel::DMStoreSettings::QtStoreScope store;
    QStringList chosen;
    {
        QFileDialog dialog(parent, title, start, filter);
        setUp(&dialog);
        if (dialog.exec() == QDialog::Accepted) {
            chosen = dialog.selectedFiles();
        }
        store.Prepare();
    }
    return chosen;
}

} // namespace

QStringList openFileNames(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    return run(parent, title, folder, filter,
               [](QFileDialog* dialog) { dialog->setFileMode(QFileDialog::ExistingFiles); });
}

QString existingFolder(QWidget* parent, const QString& title, const QString& folder)
{
    return run(parent, title, folder, QString(),
               [](QFileDialog* dialog) {
                   dialog->setFileMode(QFileDialog::Directory);
                   dialog->setOption(QFileDialog::ShowDirsOnly);
               })
        .value(0);
}

QString saveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                     const QString& defaultSuffix)
{
    return run(parent, title, start, filter,
               [&](QFileDialog* dialog) {
                   dialog->setAcceptMode(QFileDialog::AcceptSave);
                   dialog->setDefaultSuffix(defaultSuffix);
               })
        .value(0);
}

} // namespace FileDialogs
