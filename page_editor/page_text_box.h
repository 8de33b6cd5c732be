#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// The page editor's text box. Its lines are the lines as it shows them: a
// line the box wraps gives one line per screen line, and a text that ends
// with a line break gives no final empty line. Rendering and storing both
// take the text through lines(), so what is stored is what was seen.
class PageTextBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit PageTextBox(QWidget* parent = nullptr);

    QStringList lines() const;
    // Replaces the whole text by `lines`, each followed by a line break;
    // lines() then gives the same lines again.
    void setLines(const QStringList& lines);

    // Lays the box out at its current size now. A box that has not been
    // shown yet has not been told its width and would wrap nothing; start-up
    // reads its lines before the window shows.
    void layOutNow();

  protected:
    // Pasted and dropped text never brings a "#" in, as typing cannot.
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};
