#ifndef JSONFILE_H
#define JSONFILE_H

#include <QJsonDocument>
#include <QString>

#include <functional>

// Whole-file storage of the user's small JSON files (bookmarks, recent files). A write replaces the
// file in one step or not at all, and a file that holds something unexpected is never overwritten
// before it is kept aside. The file is guarded like every store of the user's (Drummel::DMStoreFile):
// whatever is no regular file of its folder (a link out of it, a folder, a FIFO, a device) is never
// read or written through, but moved aside before a new file is written.
class JsonFile
{
public:
    // How much of a parsed document its owner can use.
    enum class Fit
    {
        None,   // not of the expected shape
        Partly, // of the expected shape, with entries of the wrong type that a rewrite leaves out
        Wholly
    };
    using Shape = std::function<Fit(const QJsonDocument& document)>;

    enum class State
    {
        Missing, // no file, or an empty one: nothing to lose
        Valid,
        Lossy,  // of the expected shape, but a rewrite would lose entries of the wrong type
        Invalid // unreadable, not JSON, not of the expected shape, or no regular file of its folder
    };

    struct Content
    {
        State state = State::Missing;
        QJsonDocument document; // null unless the state is Valid or Lossy
    };

    static Content read(const QString& path, const Shape& shape);

    // Writes the document indented, through a temporary file that is flushed and renamed over the old
    // one, so a failed write leaves the previous file as it was. Something foreign in the file's place
    // is first moved aside, and an Invalid or Lossy file copied, to "<path>.bad-<time>", with a warning
    // logged; if that fails nothing is written. Returns whether the new content is in place.
    static bool write(const QString& path, const QJsonDocument& document, const Shape& shape);
};

#endif // JSONFILE_H
