#ifndef COMMON_H
#define COMMON_H

#include <QString>

class Common
{
public:
    // Shows the file or folder in the desktop's file manager; nothing happens for a missing path.
    static void revealInExplorer(const QString& path);

    // The path itself when it is free, otherwise "<base>_<n>.<suffix>" in the same folder with the
    // smallest free n.
    static QString getUniqueFileName(const QString& path);
};

#endif // COMMON_H
