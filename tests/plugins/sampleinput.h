#ifndef SAMPLEINPUT_H
#define SAMPLEINPUT_H

#include <QString>

// The sample plugins act on the first line of their input file, "<command> <argument>":
//   pdf-file PATH   the loader copies the PDF at PATH into the converted-PDF cache (or reuses a valid
//                   cache file) and reports the cache file
//   pdf-bytes PATH  the loader reports the bytes of the PDF at PATH
//   fail MESSAGE    the loader fails with MESSAGE
//   wait            loader and exporter report progress, then wait until cancelled
//   stuck           loader and exporter report progress, then ignore cancel() and never end until
//                   they are destroyed (a hung plugin)
//   flood N         the loader reports progress 1 to N of N as fast as it can, then waits until cancelled
//   images N        the exporter writes N PNG images
//   no-exporter     the plugin says it can export images but makes no exporter
//   refuse MESSAGE  no loader; the widget plugin returns no widget and MESSAGE as the reason
//   bookmarks, toolbar   the widget plugin supports the program's bookmarks or toolbar for the file
// An unreadable file gets no loader and no widget.
struct SampleInput
{
    bool readable = false;
    QString command;
    QString argument;

    static SampleInput read(const QString& path);
};

#endif // SAMPLEINPUT_H
