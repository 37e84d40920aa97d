// The list operations that the activity log needs of the log view.
//
// The log view owns its rows on the user-interface thread. Every operation
// below may be called from any thread: when called from another thread it is
// carried out on the user-interface thread while the caller waits (also while a
// modal dialog runs its own loop). Once the view's window is gone, the view is
// "detached": operations touch no widget any more, report that nothing is held
// (see each operation) and return at once without waiting for the
// user-interface thread.
#pragma once

// Takes rows that the view hands out. Called on the user-interface thread while
// the thread that asked for the rows waits, so it may use whatever that thread
// holds (the log lock, the log file).
class ILogRowSink {
  public:
    // `text` holds `length` characters and is terminated.
    virtual void OnRow(const char* text, int length) = 0;

  protected:
    virtual ~ILogRowSink() = default;
};

class ILogView {
  public:
    // Number of rows; 0 once detached.
    virtual int CountRows() = 0;
    // Inserts a row holding `text` at `index`; an index at or past the end
    // (or negative) appends it. Returns the index of the new row, or -1 when
    // detached (the row was not taken).
    virtual int InsertRow(int index, const char* text) = 0;
    // Copies the text of row `index` into buf (capacity bytes, cut to
    // capacity-1 characters and terminated). Returns the number of characters
    // copied; a row that does not exist (or a detached view) gives 0 and "".
    virtual int ReadRow(int index, char* buf, int capacity) = 0;
    // Deletes every row.
    virtual void DeleteAllRows() = 0;
    // Scrolls so that the last row is visible (the screen catches up within a
    // few tens of milliseconds).
    virtual void ScrollToEnd() = 0;
    // Marks the whole list for repainting; does not wait.
    virtual void Repaint() = 0;

    // Hands every row held to `sink` (when not null), oldest first, as one
    // step: no other operation, clear or insert falls between two rows. The
    // rows stay. Returns the number of rows held; 0 once detached.
    virtual int HandOutRows(ILogRowSink* sink) = 0;
    // As one step: when more than `overflowAbove` rows are held, hands them
    // all to `spill` (oldest first, skipped when spill is null) and deletes
    // them; then appends `text` as the last row, scrolls to the end and
    // repaints. Returns the index of the new row, or -1 when detached (nothing
    // was done).
    virtual int AppendRow(const char* text, int overflowAbove, ILogRowSink* spill) = 0;

  protected:
    ~ILogView() = default;
};
