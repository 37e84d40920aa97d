// The rows of a log store as strings, for tests.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "log/log_store.h"

inline std::vector<std::string> ToStrings(const CLogRows& rows) {
    std::vector<std::string> strings;
    for (int index = 0; index < rows.Count(); ++index) {
        strings.emplace_back(rows.Row(index));
    }
    return strings;
}

// A copy of the rows held now, oldest first.
inline std::vector<std::string> StoreRows(CLogStore& store) {
    CLogRows rows;
    store.CopyRows(&rows);
    return ToStrings(rows);
}

// The rows held now; the store is left empty.
inline std::vector<std::string> TakeStoreRows(CLogStore& store) {
    CLogRows rows;
    store.Clear(&rows);
    return ToStrings(rows);
}

// Appends `text` as the newest row, as a line does, without ever making a
// batch for the file. False when the store takes no more rows.
inline bool AppendStoreRow(CLogStore& store, const std::string& text) {
    return store.Append(text, INT_MAX, nullptr) == LogAppend::kAppended;
}
