#ifndef IDOCUMENTLOADER_H
#define IDOCUMENTLOADER_H

#include <QByteArray>
#include <QObject>
#include <QString>

// A converting plugin's job that turns one file into a PDF. The program compiles this class and
// exports its symbols; plugins derive from it and resolve its meta-object data against the program.
// After start() it emits progress any number of times, then exactly one final signal (pdfFileReady,
// pdfDataReady or failed) and nothing after it. It may emit from any thread. A cancel still ends
// with a final signal, as a rule failed with an empty message.
class IDocumentLoader : public QObject
{
    Q_OBJECT

public:
    explicit IDocumentLoader(QObject* parent = nullptr);
    ~IDocumentLoader() override;

    virtual void start() = 0;
    virtual void cancel() = 0;

signals:
    // A total of 0 or less means the amount of work is unknown.
    void progress(int current, int total, const QString& detail);
    void pdfDataReady(const QByteArray& pdfData);
    void pdfFileReady(const QString& pdfPath);
    // An empty message ends without a report (after a cancel).
    void failed(const QString& errorMessage);
};

#endif // IDOCUMENTLOADER_H
