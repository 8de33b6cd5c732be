#pragma once

#include "page_text_store.h"

namespace grave::demo {

// Replacement texts for a handful of pages, every character in the demo
// font: centred and right-aligned lines, an empty line inside a page, a line
// the editor's text box wraps, Cyrillic and Latin-1 letters, a page of 12
// full lines, and text on every page that lacks a font colour. gravetool
// check finds nothing in them but the long line, which the text file keeps
// as one line wider than the page, and (with the archive) the colours of
// the pages that lack one. With the English or Russian dictionary and
// demoOwnWords, the spelling check finds one word misspelt on purpose,
// "nothnig" on page 1.
PageTexts demoTexts();

// The names of the demo texts, for words.txt beside them.
QStringList demoOwnWords();

// The line the page editor's text box has to wrap.
QString demoLongLine();

}  // namespace grave::demo
