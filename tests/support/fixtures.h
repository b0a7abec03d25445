#ifndef LEAF_TEST_FIXTURES_H
#define LEAF_TEST_FIXTURES_H

#include <QString>

namespace leaftest {

// Absolute path of a committed fixture file in tests/fixtures/.
inline QString fixture(const QString& name)
{
    return QStringLiteral(LEAF_FIXTURES_DIR "/") + name;
}

inline QString fixture(const char* name)
{
    return fixture(QLatin1String(name));
}

} // namespace leaftest

#endif // LEAF_TEST_FIXTURES_H
