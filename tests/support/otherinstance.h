#ifndef LEAF_TEST_OTHERINSTANCE_H
#define LEAF_TEST_OTHERINSTANCE_H

#include <QProcess>
#include <QString>
#include <QStringList>

namespace leaftest {

// Another instance of the program at work in the update folder, in a process of its own (the claim
// holder tool of the tests, tests/DMBaseService/tools/claimholder.cpp): it claims and makes the entries
// ("image:<name>", "copy:<name>", "partial:<name>") and keeps them until discard() or its end.
class OtherInstance
{
public:
    OtherInstance(const QString& tool, const QString& folder, const QStringList& entries)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(tool, QStringList{folder} + entries);
        m_ready = line() == "ready";
    }
    ~OtherInstance()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    OtherInstance(const OtherInstance&) = delete;
    OtherInstance& operator=(const OtherInstance&) = delete;

    // Whether it holds and has made every entry.
    bool ready() const { return m_ready; }
    // Removes what it made the way the program does; whether all of it went.
    bool discard()
    {
        m_process.write("discard\n");
        return line() == "discarded";
    }

private:
    QByteArray line()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000)) {
                return {};
            }
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    bool m_ready = false;
};

} // namespace leaftest

#endif // LEAF_TEST_OTHERINSTANCE_H
