#ifndef DMSTOREFILE_H
#define DMSTOREFILE_H

#include "dmfoundation2_global.h"

#include <cstdint>
#include <string>

namespace Drummel {

// Guards the small files that keep a user's settings and data (stores) against whatever else may stand
// in their place. A store is read or written only where its path is a regular file, or a symbolic link
// to one in the same folder. Anything else there is foreign: a link out of the folder (a write would
// replace the file behind it), a dangling link (a write would create its target), a folder, a FIFO (a
// read would block for good), a device, a socket, or a file too large to be a store. A foreign entry is
// never opened: it is renamed aside, like a malformed store is copied aside, and a fresh store is made.
// Paths are UTF-8. Safe to use from any thread.
class DMFOUNDATION2_EXPORT DMStoreFile
{
public:
    enum class Entry
    {
        Missing,
        Regular,
        Foreign
    };

    // No store of ours comes near this size.
    static constexpr std::int64_t kMaxBytes = 16 * 1024 * 1024;

    static Entry Inspect(const std::string& path);
    // Opens the regular file of its folder at path with open(2)'s flags and mode (O_CREAT makes one where
    // nothing stands), following a link only to a file of the same folder, without blocking, and checking
    // what was opened. Unlike a store, the file may be of any size. The file descriptor, or -1 with errno
    // set: ENOTSUP when something foreign stands in the path's place, which is then not opened.
    static int OpenRegular(const std::string& path, int flags, int mode = 0);
    // A free name beside the store: "<path>.bad-<yyyyMMdd-HHmmss>", with "-2", "-3", ... appended while
    // that name is taken.
    static std::string SidePath(const std::string& path);
    // Renames whatever stands at path (the link itself, never its target) to its side path, without a
    // word, for callers that cannot log. False, with errno set, when it cannot be renamed.
    static bool MoveAside(const std::string& path, std::string* side);
    // Renames a foreign entry aside (MoveAside) and logs a warning. True when no foreign entry is left at
    // the path.
    static bool SetAsideForeign(const std::string& path);
    // The whole content of a regular store, read without blocking and without following a link out of
    // its folder. False, with nothing read, when the store is missing, foreign or unreadable.
    static bool Read(const std::string& path, std::string* content);
    // Makes an INI-format settings store safe to load and rewrite: a foreign entry is set aside, in the
    // store's place and in the places of the lock files the settings reader takes while it writes, and a
    // file in which the settings reader finds malformed lines is copied aside once (the reader would drop
    // them at the next write). All of it is logged. False when a foreign entry is left in one of those
    // places: then the store must not be opened at all.
    static bool PrepareIniStore(const std::string& path);
};

} // namespace Drummel

#endif // DMSTOREFILE_H
