// A log view without widgets for tests and fuzz targets of the core: the rows
// are strings behind a mutex of their own, so any thread may log into it.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "log/log_view.h"

class CPlainLogView : public ILogView {
  public:
    virtual ~CPlainLogView() = default;

    int CountRows() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bDetached ? 0 : static_cast<int>(m_rows.size());
    }
    int InsertRow(int index, const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bDetached) {
            return -1;
        }
        if (index < 0 || index >= static_cast<int>(m_rows.size())) {
            index = static_cast<int>(m_rows.size());
        }
        m_rows.insert(m_rows.begin() + index, text);
        return index;
    }
    int ReadRow(int index, char* buf, int capacity) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (capacity <= 0) {
            return 0;
        }
        buf[0] = '\0';
        if (m_bDetached || index < 0 || index >= static_cast<int>(m_rows.size())) {
            return 0;
        }
        const std::string& row = m_rows[static_cast<std::size_t>(index)];
        std::size_t length = std::min(row.size(), static_cast<std::size_t>(capacity - 1));
        row.copy(buf, length);
        buf[length] = '\0';
        return static_cast<int>(length);
    }
    void DeleteAllRows() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.clear();
    }
    void ScrollToEnd() override {}
    void Repaint() override {}
    int HandOutRows(ILogRowSink* sink) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bDetached) {
            return 0;
        }
        if (sink) {
            for (const std::string& row : m_rows) {
                sink->OnRow(row.c_str(), static_cast<int>(row.size()));
            }
        }
        return static_cast<int>(m_rows.size());
    }
    int AppendRow(const char* text, int overflowAbove, ILogRowSink* spill) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bDetached) {
            return -1;
        }
        if (static_cast<int>(m_rows.size()) > overflowAbove) {
            if (spill) {
                for (const std::string& row : m_rows) {
                    spill->OnRow(row.c_str(), static_cast<int>(row.size()));
                }
            }
            m_rows.clear();
        }
        m_rows.emplace_back(text);
        return static_cast<int>(m_rows.size()) - 1;
    }

    // While detached the view refuses every row, as after the window has
    // closed: the log then writes its lines straight to the file.
    void SetDetached(bool detached) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bDetached = detached;
    }
    // A copy of the rows held now.
    std::vector<std::string> Rows() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows;
    }
    // The rows held now; the view is left empty.
    std::vector<std::string> TakeRows() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> rows;
        rows.swap(m_rows);
        return rows;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_rows;
    bool m_bDetached = false;
};
