#pragma once

#include <QString>

// A small file system of its own, a tmpfs mounted on a folder for as long as the object lives,
// so that a test can run out of disk space for real. Mounting needs the right to mount (root);
// where it is missing, isMounted() is false and error() says why.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};
