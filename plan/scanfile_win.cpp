// Reading scans on Windows: Qt's file, the folder's path joined to the name.

#include "plan/scanfile.h"

#include <QFile>

ScanFolder::ScanFolder(const QString& folder) : m_path(folder)
{
}

ScanFolder::~ScanFolder() = default;

bool ScanFolder::isOpen() const
{
    // Holds no handle, so it reports true in every case; a folder that cannot be read shows only
    // when a file in it fails to open.
    return true;
}

ScanOpenHook ScanOpenTestHook = nullptr;

ScanFile::ScanFile() = default;

ScanFile::~ScanFile() = default;

bool ScanFile::open(const ScanFolder* folder, QStringView nameView)
{
    close();
    const QString name = nameView.toString();
    if (ScanOpenTestHook)
        ScanOpenTestHook(name);
    // Example: folder "scans" and name "a.jpg" give "scans/a.jpg"; with no folder or an empty
    // folder path, the name is used as it stands.
    const QString path = !folder || folder->m_path.isEmpty() ? name : folder->m_path + QLatin1Char('/') + name;
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly)) {
        m_error = m_file->errorString();
        // Dropping the failed QFile makes isOpen() false, while m_error keeps the reason.
        m_file.reset();
        return false;
    }
    return true;
}

bool ScanFile::isOpen() const
{
    return m_file != nullptr;
}

void ScanFile::close()
{
    m_file.reset();
}

QString ScanFile::errorString() const
{
    return m_error;
}

qint64 ScanFile::size()
{
    return m_file ? m_file->size() : -1;
}

qint64 ScanFile::readAt(qint64 offset, char* data, qint64 len)
{
    if (!m_file || !m_file->seek(offset))
        return -1;
    // QFile::read may return fewer bytes than asked, so reading repeats until len bytes are in or
    // the file ends.
    qint64 done = 0;
    while (done < len) {
        const qint64 n = m_file->read(data + done, len - done);
        if (n < 0) {
            m_error = m_file->errorString();
            return -1;
        }
        // Zero bytes means the end of the file: the shorter count is returned, as with pread.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}
