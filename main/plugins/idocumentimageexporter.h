#ifndef IDOCUMENTIMAGEEXPORTER_H
#define IDOCUMENTIMAGEEXPORTER_H

#include <QObject>
#include <QString>

// A converting plugin's job that writes the images embedded in one file to a folder. Compiled and
// exported by the program like IDocumentLoader. After start() it emits progress and imageExported
// any number of times, then exactly one final signal (finished or failed) and nothing after it.
class IDocumentImageExporter : public QObject
{
    Q_OBJECT

public:
    explicit IDocumentImageExporter(QObject* parent = nullptr);
    ~IDocumentImageExporter() override;

    virtual void start() = 0;
    virtual void cancel() = 0;

signals:
    // A non-empty detail is shown to the user.
    void progress(int current, int total, const QString& detail);
    void imageExported(const QString& filePath);
    void finished();
    // A non-empty message is shown to the user word for word; an empty one ends silently.
    void failed(const QString& errorMessage);
};

#endif // IDOCUMENTIMAGEEXPORTER_H
