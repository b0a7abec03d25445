/*
 * A placeholder for holding a file's security scope: the constructor ignores the path, nothing
 * else is ever set, and isAccessing() always returns false.
 */
#include "securityscopedfileaccess.h"

SecurityScopedFileAccess::SecurityScopedFileAccess(const QString& filePath)
{
    Q_UNUSED(filePath)
}

SecurityScopedFileAccess::~SecurityScopedFileAccess() = default;

bool SecurityScopedFileAccess::isAccessing() const
{
    return m_accessing;
}
