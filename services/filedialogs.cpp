#include "filedialogs.h"

#include "dmstoresettings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace FileDialogs {
namespace {

// A save dialog that puts its suffix on the name typed before it accepts it: Qt's own default suffix goes
// only onto a name without any dot, and its question whether to replace a file must be about the name
// that is written.
class SuffixDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        // The name box, which selectFile() leaves alone while it has the focus; a dialog of the platform's
        // own has none, and its name gets the suffix after it (saveFileName()).
        auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (acceptMode() == QFileDialog::AcceptSave && box != nullptr) {
            const QString typed = box->text();
            if (!typed.isEmpty() && !QFileInfo(directory().absoluteFilePath(typed)).isDir()) {
                const QString named = withSuffix(typed, defaultSuffix());
                if (named != typed) {
                    box->setText(named);
                }
            }
        }
        QFileDialog::accept();
    }
};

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
        SuffixDialog dialog(parent, title, start, filter);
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
    const QString chosen = run(parent, title, start, filter, [&](QFileDialog* dialog) {
                               dialog->setAcceptMode(QFileDialog::AcceptSave);
                               dialog->setDefaultSuffix(defaultSuffix);
                           }).value(0);
    // A dialog of the platform's own does not pass through SuffixDialog::accept().
    return chosen.isEmpty() ? chosen : withSuffix(chosen, defaultSuffix);
}

QString withSuffix(const QString& name, const QString& suffix)
{
    if (name.isEmpty() || suffix.isEmpty()) {
        return name;
    }
    const QString ending = QLatin1Char('.') + suffix;
    return name.endsWith(ending, Qt::CaseInsensitive) ? name : name + ending;
}

} // namespace FileDialogs
