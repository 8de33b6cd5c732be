#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "bitmap32.h"
#include "error.h"
#include "qxPrefs.h"

namespace grave {

// The character table font/font.txt is missing: the page editor cannot run.
// `tablePath` is where it was looked for.
class FontTableMissing : public Error {
  public:
    explicit FontTableMissing(const QString& tablePath)
        : Error(QStringLiteral("font.txt is missing!")), tablePath_(tablePath) {}
    const QString& tablePath() const { return tablePath_; }

  private:
    QString tablePath_;
};

// A glyph file the character table names but the font folder lacks, with
// the table line that names it (counted from 1). When the file is there but
// cannot be read as a picture, `unreadable` holds the reason.
struct MissingGlyphFile {
    QString name;
    int line = 0;
    QString unreadable;
};

// The bitmap font: the character table and one glyph image per table entry,
// in entry order. A glyph whose file was missing is an empty bitmap.
class BitmapFont {
  public:
    BitmapFont();
    BitmapFont(TQXPrefs prefs, std::vector<TBitmap32> glyphs);

    const TQXPrefs& FontPrefs() const { return prefs_; }
    const std::vector<TBitmap32>& Glyphs() const { return glyphs_; }

    // The index GetKeyIndex gives for the one-character key `c`, from a
    // table built once, since the renderer asks for every character typed.
    int GlyphIndex(char16_t c) const { return c < index_.size() ? index_[c] : -1; }

  private:
    TQXPrefs prefs_;
    std::vector<TBitmap32> glyphs_;
    std::vector<int> index_;
};

// The font folder beside the page editor: <appDir>/font.
QString fontFolder(const QString& appDir);

// Reads the character table <folder>/font.txt in UTF-8 mode and every glyph
// file named by its values, relative to the font folder (a backslash in a
// name is a folder separator). Each missing glyph file leaves an empty glyph
// and adds "File <name> not found!" to `missing`, in entry order. Throws
// FontTableMissing when there is no table, and grave::Error when the table or
// a glyph file cannot be read.
BitmapFont loadBitmapFontFolder(const QString& folder, QStringList& missing);
// The same, with each missing file and its table line.
BitmapFont loadBitmapFontFolder(const QString& folder, std::vector<MissingGlyphFile>& missing);
// "File <name> not found!"
QString glyphFileNotFoundMessage(const QString& name);

// The page editor's font: loadBitmapFontFolder(fontFolder(appDir), missing).
BitmapFont loadBitmapFont(const QString& appDir, QStringList& missing);

// The font in `folder` as the page editor starts with it: like
// loadBitmapFontFolder, but a glyph file that is there and cannot be read is
// no reason to stop either. It too leaves an empty glyph and adds a line to
// `problems`, "File <name> cannot be read: <reason>", in entry order among
// the missing.
BitmapFont loadEditorFont(const QString& folder, QStringList& problems);
// "File <name> cannot be read: <reason>"
QString glyphFileUnreadableMessage(const QString& name, const QString& reason);

}  // namespace grave
