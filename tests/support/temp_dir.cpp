/*
 * Owns one fresh directory for the object's lifetime. Every file path is formed by plain
 * concatenation onto m_path, which relies on its trailing '/'.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fresh_dir.h"

// Never some other directory than a new one: the destructor removes it.
CTempDir::CTempDir() : m_path(MakeFreshDir()) {}

CTempDir::~CTempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempDir::MakeDir(const std::string& name) const {
    std::filesystem::create_directories(m_path + name);
    return m_path + name;
}

std::string CTempDir::WriteFile(const std::string& name, const std::string& content) const {
    std::filesystem::path path = m_path + name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream flushes and closes at the end of the statement; if the open fails,
    // nothing is written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path.string();
}

std::string CTempDir::ReadFile(const std::string& name) const {
    return ReadWholeFile(m_path + name);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
