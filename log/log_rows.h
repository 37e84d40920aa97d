// A batch of log rows, oldest first: the texts end to end in one buffer and
// where each ends in another. Both keep their capacity when the batch is
// emptied, so a batch that is filled and emptied again allocates nothing once
// it has grown to its working size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class CLogRows {
  public:
    int Count() const { return static_cast<int>(m_ends.size()); }
    bool Empty() const { return m_ends.empty(); }

    // The text of row `index` (0 <= index < Count()).
    std::string_view Row(int index) const {
        const std::size_t at = static_cast<std::size_t>(index);
        const uint32_t begin = at == 0 ? 0 : m_ends[at - 1];
        return {m_text.data() + begin, m_ends[at] - begin};
    }

    void Append(std::string_view text) {
        m_text.insert(m_text.end(), text.begin(), text.end());
        m_ends.push_back(static_cast<uint32_t>(m_text.size()));
    }

    void Clear() {
        m_text.clear();
        m_ends.clear();
    }

    void Reserve(int rows, std::size_t characters) {
        m_ends.reserve(static_cast<std::size_t>(rows));
        m_text.reserve(characters);
    }

    void Swap(CLogRows& other) noexcept {
        m_text.swap(other.m_text);
        m_ends.swap(other.m_ends);
    }

  private:
    std::vector<char> m_text;
    std::vector<uint32_t> m_ends;
};
