// The list operations that the activity log needs of the log view.
//
// The log view owns its rows on the user-interface thread. Every operation
// below may be called from any thread: when called from another thread it is
// carried out on the user-interface thread while the caller waits (also while a
// modal dialog runs its own loop). Once the view's window is gone, the view is
// "detached": operations touch no widget any more and report that nothing is
// held (see each operation).
#pragma once

class ILogView {
public:
    // Number of rows; 0 once detached.
    virtual int CountRows() = 0;
    // Inserts a row holding `text` at `index`; an index at or past the end
    // appends it. Returns the index of the new row, or -1 when detached (the
    // row was not taken).
    virtual int InsertRow(int index, const char* text) = 0;
    // Copies the text of row `index` into buf (capacity bytes, cut to
    // capacity-1 characters and terminated). Returns the number of characters
    // copied; a row that does not exist (or a detached view) gives 0 and "".
    virtual int ReadRow(int index, char* buf, int capacity) = 0;
    // Deletes every row.
    virtual void DeleteAllRows() = 0;
    // Scrolls so that the last row is visible.
    virtual void ScrollToEnd() = 0;
    // Marks the whole list for repainting; does not wait.
    virtual void Repaint() = 0;

protected:
    ~ILogView() = default;
};
