#include "app/framework/recent_file_list.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <utility>

#include "platform/ini_reader.h"
#include "platform/profile_writer.h"
#include "platform/program_path.h"

CRecentFileList::CRecentFileList(int size, const char* section, const char* entryFormat,
                                 int maxDisplayLength)
    : m_nSize(size),
      m_strSection(section),
      m_strEntryFormat(entryFormat),
      m_nMaxDisplayLength(maxDisplayLength),
      m_arrNames(static_cast<std::size_t>(size)) {}

std::string CRecentFileList::KeyName(int index) const {
    // The format holds one "%d" for the number counted from 1 ("File%d").
    std::string key = m_strEntryFormat;
    std::size_t place = key.find("%d");
    if (place != std::string::npos) {
        key.replace(place, 2, std::to_string(index + 1));
    }
    return key;
}

void CRecentFileList::Add(const QString& path) {
    if (path.isEmpty() || m_nSize <= 0) {
        return;
    }
    QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int found = m_nSize - 1;
    for (int i = 0; i < m_nSize; ++i) {
        if (m_arrNames[static_cast<std::size_t>(i)] == full) {
            found = i;
            break;
        }
    }
    for (int i = found; i > 0; --i) {
        m_arrNames[static_cast<std::size_t>(i)] = m_arrNames[static_cast<std::size_t>(i - 1)];
    }
    m_arrNames[0] = full;
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= m_nSize) {
        return;
    }
    for (int i = index; i < m_nSize - 1; ++i) {
        m_arrNames[static_cast<std::size_t>(i)] = m_arrNames[static_cast<std::size_t>(i + 1)];
    }
    m_arrNames[static_cast<std::size_t>(m_nSize - 1)].clear();
}

QString CRecentFileList::GetPath(int index) const {
    return index >= 0 && index < m_nSize ? m_arrNames[static_cast<std::size_t>(index)] : QString();
}

int CRecentFileList::CountFilled() const {
    int count = 0;
    for (const QString& name : m_arrNames) {
        count += name.isEmpty() ? 0 : 1;
    }
    return count;
}

QString CRecentFileList::GetDisplayName(int index) const {
    return AbbreviatePath(GetPath(index), m_nMaxDisplayLength);
}

void CRecentFileList::ReadList(const std::string& profilePath) {
    for (int i = 0; i < m_nSize; ++i) {
        char value[kMaxPath];
        ReadIniString(m_strSection.c_str(), KeyName(i).c_str(), "", value, sizeof value,
                      profilePath.c_str());
        m_arrNames[static_cast<std::size_t>(i)] = QString::fromLocal8Bit(value);
    }
}

bool CRecentFileList::WriteList(const std::string& profilePath) const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < m_nSize; ++i) {
        const QString& name = m_arrNames[static_cast<std::size_t>(i)];
        if (!name.isEmpty()) {
            entries.emplace_back(KeyName(i), name.toLocal8Bit().toStdString());
        }
    }
    return WriteIniSection(profilePath.c_str(), m_strSection.c_str(), entries);
}

namespace {

bool IsSeparator(QChar c) {
    return c.unicode() < 0x80 && IsPathSeparator(static_cast<char>(c.unicode()));
}

// The index of the last separator of `path` before `end`, or -1.
int LastSeparatorBefore(const QString& path, int end) {
    for (int i = end - 1; i >= 0; --i) {
        if (IsSeparator(path[i])) {
            return i;
        }
    }
    return -1;
}

// The length of the root that a shortened path keeps: a leading separator, or
// where the system has drive letters, a drive with its separator ("C:\").
int RootLength(const QString& path) {
    if (!path.isEmpty() && IsSeparator(path[0])) {
        return 1;
    }
    bool bDrives = kPathSeparator == '\\';
    if (bDrives && path.size() > 2 && path[1] == QLatin1Char(':') && IsSeparator(path[2])) {
        return 3;
    }
    return 0;
}

}  // namespace

QString AbbreviatePath(const QString& path, int maxLength) {
    if (path.size() <= maxLength) {
        return path;
    }
    const QString ellipsis = QStringLiteral("...");
    int lastSeparator = LastSeparatorBefore(path, static_cast<int>(path.size()));
    QString fileName = path.mid(lastSeparator + 1);
    if (fileName.size() >= maxLength - static_cast<int>(ellipsis.size()) - 1) {
        return fileName.left(maxLength);
    }
    // The root ("/", "C:\") + "..." + the longest tail of whole folders that fits.
    QString root = path.left(RootLength(path));
    int budget = maxLength - static_cast<int>(root.size() + ellipsis.size());
    int start = lastSeparator;  // tail begins at a separator
    while (start > 0) {
        int previous = LastSeparatorBefore(path, start);
        if (previous <= 0 || path.size() - previous > budget) {
            break;
        }
        start = previous;
    }
    return root + ellipsis + path.mid(start);
}
