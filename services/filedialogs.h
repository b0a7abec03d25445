#ifndef FILEDIALOGS_H
#define FILEDIALOGS_H

#include <QString>
#include <QStringList>

class QWidget;

// Qt's file dialogs, run modally, with the store in which Qt keeps their state (folders, history,
// sidebar, view) under the rule of every store of the user's (Drummel::DMStoreSettings::QtStoreScope):
// whatever foreign stands in its place is moved aside before a dialog reads it, and again before the
// dialog writes it as it goes. Every file dialog of the program opens through these.
namespace FileDialogs {

// The existing files chosen, none when the dialog is cancelled.
QStringList openFileNames(QWidget* parent, const QString& title, const QString& folder,
                          const QString& filter);
// The existing folder chosen, empty when the dialog is cancelled.
QString existingFolder(QWidget* parent, const QString& title, const QString& folder);
// The file to write, empty when the dialog is cancelled. start is a folder, or a file whose folder opens
// with its name proposed; defaultSuffix, when given, is added to a name that does not end in it
// (withSuffix()), before the dialog asks whether to replace a file of that name.
QString saveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                     const QString& defaultSuffix = QString());
// name, with "." and suffix added unless it ends in them already, in any case: a name with a dot of its own
// ("v1.2", "report.final") gets the suffix too. An empty suffix or name leaves the name as it is.
QString withSuffix(const QString& name, const QString& suffix);

} // namespace FileDialogs

#endif // FILEDIALOGS_H
