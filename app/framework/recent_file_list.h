// The recent-file list: the last documents opened, newest first, kept in the
// framework's profile. Paths are bytes in the system's narrow encoding (UTF-8
// on Linux), as the profile holds them.
#pragma once

#include <string>
#include <vector>

class CRecentFileList {
  public:
    // `size` entries, stored under `section` with keys made by `entryFormat`
    // ("File%d") from 1 to size, shown at most `maxDisplayLength` characters.
    CRecentFileList(int size, const char* section, const char* entryFormat, int maxDisplayLength);

    // Puts `path` (made absolute) at the top; an entry already in the list moves
    // up, the oldest falls off when the list is full.
    void Add(const std::string& path);
    void Remove(int index);

    int GetSize() const { return m_nSize; }
    // The entry at `index`, "" for an empty slot.
    std::string GetPath(int index) const;
    int CountFilled() const;
    // The entry shortened for the menu: at most the display length, keeping the
    // file name and as many trailing folders as fit.
    std::string GetDisplayName(int index) const;

    // Reads from / writes to the INI profile at `profilePath`.
    void ReadList(const std::string& profilePath);
    bool WriteList(const std::string& profilePath) const;

  private:
    std::string KeyName(int index) const;

    int m_nSize;
    std::string m_strSection;
    std::string m_strEntryFormat;
    int m_nMaxDisplayLength;
    std::vector<std::string> m_arrNames;
};

// Shortens `path` to at most `maxLength` characters (UTF-8 sequences count as
// one, and are never cut): the root, "...", and the trailing folders and file
// name that fit; the file name alone (cut if need be) when nothing else fits.
// Any thread.
std::string AbbreviatePath(const std::string& path, int maxLength);
