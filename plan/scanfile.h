#pragma once
// Reading scans for the checks: the folder is opened once and each file in it is opened by its
// name relative to that folder, then read by position (no seeking). One implementation per
// platform (scanfile_posix.cpp, scanfile_win.cpp).

#include <QString>
#include <QStringView>

#include <memory>

class QFile;

// A folder held open for opening the files in it. An empty text is the working folder.
class ScanFolder {
public:
    explicit ScanFolder(const QString& folder);
    ~ScanFolder();
    ScanFolder(const ScanFolder&) = delete;
    ScanFolder& operator=(const ScanFolder&) = delete;
    bool isOpen() const;

private:
    friend class ScanFile;
    int m_fd = -1;
    QString m_path;
};

// For tests only: called with the name given to ScanFile::open each time a scan is opened.
using ScanOpenHook = void (*)(const QString& name);
extern ScanOpenHook ScanOpenTestHook;

// One file opened for reading.
class ScanFile {
public:
    ScanFile();
    ~ScanFile();
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;

    // Opens `name` inside `folder`; without a folder, `name` is a path of its own.
    bool open(const ScanFolder* folder, QStringView name);
    bool isOpen() const;
    void close();
    // The system's reason why the last open or read failed.
    QString errorString() const;
    // The size of the open file as the system gives it now; -1 when it cannot say.
    qint64 size();
    // Reads up to len bytes at offset in one call (a regular file gives fewer only at its end);
    // the count read, -1 on an error.
    qint64 readAt(qint64 offset, char* data, qint64 len);

private:
    int m_fd = -1;
    std::unique_ptr<QFile> m_file;
    QString m_error;
};
