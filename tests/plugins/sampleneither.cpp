#include <QObject>
#include <QtPlugin>

// A valid Qt plugin whose root object implements no document plugin interface.
class SampleNeitherPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.reader.SomethingElse/1.0")
};

#include "sampleneither.moc"
