#include "page_text_box.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "page_text_store.h"

namespace {

bool isSeparator(QChar c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool hasSeparator(const QString& text) {
    return std::any_of(text.begin(), text.end(), isSeparator);
}

// `text` with every line and paragraph separator a line break: inside a
// block a line separator breaks the screen line, and lines() would give it
// to the store at the end of a line, where the text file cannot keep it.
QString withLineBreaks(QString text) {
    for (QChar& c : text)
        if (isSeparator(c)) c = u'\n';
    return text;
}

// What typing, pasting or dropping `text` may bring into the box.
QString admitted(const QString& text) {
    return grave::withoutHeaderMarks(withLineBreaks(text));
}

}  // namespace

PageTextBox::PageTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

QStringList PageTextBox::lines(std::vector<LinePlace>* places) const {
    QStringList result;
    if (places) places->clear();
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
            if (places) places->push_back({block.blockNumber(), 0});
            continue;
        }
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            result.append(text.mid(line.textStart(), line.textLength()));
            if (places) places->push_back({block.blockNumber(), line.textStart()});
        }
    }
    return result;
}

void PageTextBox::setLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QLatin1Char('\n');
    setPlainText(withLineBreaks(text));
}

void PageTextBox::layOutNow() {
    // The box places its viewport when it is resized, and the viewport's
    // resize sets the width the text wraps at.
    QResizeEvent boxResize(size(), QSize());
    QCoreApplication::sendEvent(this, &boxResize);
    QResizeEvent viewportResize(viewport()->size(), QSize());
    QCoreApplication::sendEvent(viewport(), &viewportResize);
}

void PageTextBox::addContextAction(QAction* action) {
    contextActions_.append(action);
}

QMenu* PageTextBox::createContextMenu(const QPoint& at) {
    QMenu* menu = createStandardContextMenu(at);
    if (!contextActions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(contextActions_);
    }
    if (extender_) extender_(*menu, at);
    return menu;
}

void PageTextBox::setContextMenuExtender(
    std::function<void(QMenu& menu, const QPoint& at)> extender) {
    extender_ = std::move(extender);
}

void PageTextBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PageTextBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        // Qt would put a line separator into the block; a new line is meant.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    if (hasSeparator(event->text())) {
        insertPlainText(admitted(event->text()));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PageTextBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    insertPlainText(admitted(source->text()));
}

void PageTextBox::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (!commit.contains(QChar(grave::kPageHeaderMark)) && !hasSeparator(commit)) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(admitted(commit), event->replacementStart(),
                             event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
}
