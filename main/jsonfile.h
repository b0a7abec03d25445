#ifndef JSONFILE_H
#define JSONFILE_H

#include <QJsonDocument>
#include <QString>

#include <functional>

// Whole-file storage of the user's small JSON files (bookmarks, recent files). A write replaces the
// file in one step or not at all, and a file that holds something unexpected is never overwritten
// before a copy of it is kept aside.
class JsonFile
{
public:
    // Whether a parsed document has the shape its owner expects.
    using Shape = std::function<bool(const QJsonDocument& document)>;

    enum class State
    {
        Missing, // no file, or an empty one: nothing to lose
        Valid,
        Invalid // unreadable, not JSON, or not of the expected shape
    };

    struct Content
    {
        State state = State::Missing;
        QJsonDocument document; // null unless the state is Valid
    };

    static Content read(const QString& path, const Shape& shape);

    // Writes the document indented, through a temporary file that is flushed and renamed over the old
    // one, so a failed write leaves the previous file as it was. When the file on disk is Invalid, it
    // is first copied to "<path>.bad-<time>" and a warning logged; if that copy fails nothing is
    // written. Returns whether the new content is in place.
    static bool write(const QString& path, const QJsonDocument& document, const Shape& shape);
};

#endif // JSONFILE_H
