#include "app/framework/recent_file_list.h"

#include <cstdio>
#include <utility>

#include "app/framework/path_names.h"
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

void CRecentFileList::Add(const std::string& path) {
    if (path.empty() || m_nSize <= 0) {
        return;
    }
    std::string full = AbsoluteCleanPath(path);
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

std::string CRecentFileList::GetPath(int index) const {
    return index >= 0 && index < m_nSize ? m_arrNames[static_cast<std::size_t>(index)]
                                         : std::string();
}

int CRecentFileList::CountFilled() const {
    int count = 0;
    for (const std::string& name : m_arrNames) {
        count += name.empty() ? 0 : 1;
    }
    return count;
}

std::string CRecentFileList::GetDisplayName(int index) const {
    return AbbreviatePath(GetPath(index), m_nMaxDisplayLength);
}

void CRecentFileList::ReadList(const std::string& profilePath) {
    for (int i = 0; i < m_nSize; ++i) {
        char value[kMaxPath];
        ReadIniString(m_strSection.c_str(), KeyName(i).c_str(), "", value, sizeof value,
                      profilePath.c_str());
        m_arrNames[static_cast<std::size_t>(i)] = value;
    }
}

bool CRecentFileList::WriteList(const std::string& profilePath) const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < m_nSize; ++i) {
        const std::string& name = m_arrNames[static_cast<std::size_t>(i)];
        if (!name.empty()) {
            entries.emplace_back(KeyName(i), name);
        }
    }
    return WriteIniSection(profilePath.c_str(), m_strSection.c_str(), entries);
}

namespace {

// The number of characters of `text` from byte `from` on: every byte but the
// continuation bytes of a UTF-8 sequence starts one.
int CharCount(const std::string& text, std::size_t from = 0) {
    int count = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        count += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 ? 0 : 1;
    }
    return count;
}

// The first `count` characters of `text`, never half a UTF-8 sequence.
std::string FirstChars(const std::string& text, int count) {
    std::size_t end = 0;
    for (int seen = 0; end < text.size(); ++end) {
        bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts && seen++ == count) {
            break;
        }
    }
    return text.substr(0, end);
}

// The byte index of the last separator of `path` before byte `end`, or -1.
// Separators are ASCII and never part of a UTF-8 sequence.
int LastSeparatorBefore(const std::string& path, int end) {
    for (int i = end - 1; i >= 0; --i) {
        if (IsPathSeparator(path[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

// The length of the root that a shortened path keeps: a leading separator, or
// where the system has drive letters, a drive with its separator ("C:\").
std::size_t RootLength(const std::string& path) {
    if (!path.empty() && IsPathSeparator(path[0])) {
        return 1;
    }
    bool bDrives = kPathSeparator == '\\';
    if (bDrives && path.size() > 2 && path[1] == ':' && IsPathSeparator(path[2])) {
        return 3;
    }
    return 0;
}

}  // namespace

std::string AbbreviatePath(const std::string& path, int maxLength) {
    if (CharCount(path) <= maxLength) {
        return path;
    }
    const std::string ellipsis = "...";
    const int ellipsisLength = static_cast<int>(ellipsis.size());
    int lastSeparator = LastSeparatorBefore(path, static_cast<int>(path.size()));
    std::string fileName = path.substr(static_cast<std::size_t>(lastSeparator + 1));
    if (CharCount(fileName) >= maxLength - ellipsisLength - 1) {
        return FirstChars(fileName, maxLength);
    }
    // The root ("/", "C:\") + "..." + the longest tail of whole folders that fits.
    std::string root = path.substr(0, RootLength(path));
    int budget = maxLength - (CharCount(root) + ellipsisLength);
    int start = lastSeparator;  // tail begins at a separator
    while (start > 0) {
        int previous = LastSeparatorBefore(path, start);
        if (previous <= 0 || CharCount(path, static_cast<std::size_t>(previous)) > budget) {
            break;
        }
        start = previous;
    }
    return root + ellipsis + path.substr(static_cast<std::size_t>(start));
}
