// Files of a test: a directory of its own under /tmp (on Windows in the
// temporary folder), and whole-file reads.
#pragma once

#include <string>

// A fresh directory of MakeFreshDir (tests/support/fresh_dir.h), removed with
// its files at the end. Throws std::runtime_error when no directory can be
// made.
class CTempDir {
  public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // With its trailing '/'.
    const std::string& Path() const { return m_path; }
    // Makes the folder `name` (relative to Path(), parents too) and returns
    // its path, without a trailing '/'.
    std::string MakeDir(const std::string& name) const;
    // Writes `content` into `name` (relative to Path(), folders made as
    // needed) and returns its path.
    std::string WriteFile(const std::string& name, const std::string& content) const;
    // The content of `name` (relative to Path()); "" when it cannot be read.
    std::string ReadFile(const std::string& name) const;

  private:
    std::string m_path;
};

// The whole content of a file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
