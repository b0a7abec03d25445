#ifndef SECURITYSCOPEDFILEACCESS_H
#define SECURITYSCOPEDFILEACCESS_H

#include <QString>

// Marks where the program would hold the system's security scope of a file the user chose. This
// platform has no such scopes, so the object only keeps its place in the open road: it never
// starts an access.
class SecurityScopedFileAccess
{
public:
    explicit SecurityScopedFileAccess(const QString& filePath);
    ~SecurityScopedFileAccess();

    SecurityScopedFileAccess(const SecurityScopedFileAccess&) = delete;
    SecurityScopedFileAccess& operator=(const SecurityScopedFileAccess&) = delete;

    bool isAccessing() const;

private:
    void* m_url = nullptr; // the native file URL whose scope would be held; never set here
    bool m_accessing = false;
};

#endif // SECURITYSCOPEDFILEACCESS_H
