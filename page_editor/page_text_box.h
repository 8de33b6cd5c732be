#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <vector>

class QMenu;

// The page editor's text box. Its lines are the lines as it shows them: a
// line the box wraps gives one line per screen line, and a text that ends
// with a line break gives no final empty line. Rendering and storing both
// take the text through lines(), so what is stored is what was seen.
//
// A line break is always a new block: Shift+Enter starts a new line as Enter
// does, and a line or paragraph separator typed, pasted or dropped becomes a
// line break, since the text file could not hold it.
//
// Text typed, pasted or dropped comes in as the text file is read
// (cleanPageText): control characters dropped, a combining mark composed
// with the letter before it, in the box too.
class PageTextBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit PageTextBox(QWidget* parent = nullptr);

    // Where one of lines() stands in the document: its block and the
    // position in the block's text where it starts.
    struct LinePlace {
        int block = 0;
        int start = 0;
    };
    // The lines; with `places`, also where each stands.
    QStringList lines(std::vector<LinePlace>* places = nullptr) const;
    // The text between hard line breaks, one entry a block, however the box
    // wraps it; no entry for the empty block after a final line break.
    QStringList paragraphs() const;
    // Replaces the whole text by `lines`, one a block; lines() then gives
    // the same lines again. The box ends in an empty block only when the
    // last line is empty, so Ctrl+End and typing go on the last line.
    void setLines(const QStringList& lines);
    // The box's text for `lines`, as setLines puts it.
    static QString textOf(const QStringList& lines);

    // Lays the box out at its current size now. A box that has not been
    // shown yet has not been told its width and would wrap nothing; start-up
    // reads its lines before the window shows.
    void layOutNow();

    // Puts `text` in at the cursor as typing, pasting and dropping do: "#",
    // control characters and line separators as the box admits them, and
    // composed with the text around it.
    void insertText(const QString& text);

    // Puts the cursor at the start of line `line` (from 1) of lines() and
    // shows it; with a `column`, selects `length` characters from there
    // when they lie in the line. A line the box does not have is passed over.
    void goToLine(int line, int column = -1, int length = 0);
    // Replaces the whole text by `lines` (textOf) as one step of the box's
    // own undo; nothing when the box holds that text already.
    void replaceLines(const QStringList& lines);

    // Actions the context menu offers after the standard ones.
    void addContextAction(QAction* action);
    // The context menu as a right click at `at` (in the viewport) shows it;
    // the caller owns it.
    QMenu* createContextMenu(const QPoint& at = QPoint());
    // Called with each context menu, after the actions above are in it, to
    // add what depends on where the click was.
    void setContextMenuExtender(std::function<void(QMenu& menu, const QPoint& at)> extender);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Pasted and dropped text never brings a "#" in, as typing cannot.
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    // Composes the blocks from block `from` to the cursor's, as one step of
    // undo with the edit before, the cursor staying after the same text.
    void composeBlocks(int from);

    QList<QAction*> contextActions_;
    std::function<void(QMenu&, const QPoint&)> extender_;
};
