#include "page_text_box.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>

#include "page_text_store.h"

PageTextBox::PageTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

QStringList PageTextBox::lines() const {
    QStringList result;
    const auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    const QTextBlock last = document()->lastBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // The empty block after a final line break is no line.
        if (block == last && text.isEmpty()) break;
        layout->ensureBlockLayout(block);
        const QTextLayout* lines = block.layout();
        if (lines->lineCount() <= 1) {
            result.append(text);
            continue;
        }
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            result.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    return result;
}

void PageTextBox::setLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QLatin1Char('\n');
    setPlainText(text);
}

void PageTextBox::layOutNow() {
    // The box places its viewport when it is resized, and the viewport's
    // resize sets the width the text wraps at.
    QResizeEvent boxResize(size(), QSize());
    QCoreApplication::sendEvent(this, &boxResize);
    QResizeEvent viewportResize(viewport()->size(), QSize());
    QCoreApplication::sendEvent(viewport(), &viewportResize);
}

void PageTextBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    insertPlainText(grave::withoutHeaderMarks(source->text()));
}

void PageTextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().contains(QChar(grave::kPageHeaderMark))) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(grave::withoutHeaderMarks(event->commitString()),
                             event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
}
