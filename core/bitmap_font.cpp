#include "bitmap_font.h"

#include <QFileInfo>
#include <algorithm>

namespace grave {

BitmapFont::BitmapFont() : BitmapFont(TQXPrefs(QStringList()), {}) {}

BitmapFont::BitmapFont(TQXPrefs prefs, std::vector<TBitmap32> glyphs)
    : prefs_(std::move(prefs)), glyphs_(std::move(glyphs)) {
    // Later entries overwrite earlier ones, so the last match wins as in
    // GetKeyIndex. Keys that are not one code unit are never looked up.
    // The table reaches only as far as the highest key, so that a font of
    // a few alphabets does not clear a quarter megabyte at every start.
    const int count = std::min(prefs_.ItemsCount, int(glyphs_.size()));
    for (int i = 0; i < count; ++i) {
        const QString key = prefs_.GetKeyAt(i);
        if (key.size() != 1) continue;
        const char16_t code = key[0].unicode();
        if (code >= index_.size()) index_.resize(std::size_t(code) + 1, -1);
        index_[code] = i;
    }
}

QString fontFolder(const QString& appDir) {
    return appDir + QStringLiteral("/font");
}

BitmapFont loadBitmapFont(const QString& appDir, QStringList& missing) {
    return loadBitmapFontFolder(fontFolder(appDir), missing);
}

QString glyphFileNotFoundMessage(const QString& name) {
    return QStringLiteral("File ") + name + QStringLiteral(" not found!");
}

BitmapFont loadBitmapFontFolder(const QString& folder, QStringList& missing) {
    std::vector<MissingGlyphFile> files;
    BitmapFont font = loadBitmapFontFolder(folder, files);
    for (const MissingGlyphFile& file : files) missing.append(glyphFileNotFoundMessage(file.name));
    return font;
}

namespace {

BitmapFont loadFolder(const QString& folder, std::vector<MissingGlyphFile>& missing,
                      bool listUnreadable) {
    const QString fontDir = folder + QLatin1Char('/');
    const QString tablePath = fontDir + QStringLiteral("font.txt");
    if (!QFileInfo(tablePath).isFile()) throw FontTableMissing(tablePath);
    TQXPrefs prefs(tablePath, true);

    std::vector<TBitmap32> glyphs(std::size_t(std::max(prefs.ItemsCount, 0)));
    for (int i = 0; i < prefs.ItemsCount; ++i) {
        const QString name = prefs.GetValue(i);
        // The table was written for a system whose folder separator is the
        // backslash.
        QString relative = name;
        relative.replace(u'\\', u'/');
        const QString path = fontDir + relative;
        if (!QFileInfo(path).isFile()) {
            missing.push_back({name, prefs.EntryLine(i), {}});
            continue;
        }
        try {
            glyphs[std::size_t(i)].LoadFromFile(path);
        } catch (const Error& e) {
            if (!listUnreadable) throw;
            glyphs[std::size_t(i)] = TBitmap32();
            missing.push_back({name, prefs.EntryLine(i), e.message()});
        }
    }
    return BitmapFont(std::move(prefs), std::move(glyphs));
}

}  // namespace

BitmapFont loadBitmapFontFolder(const QString& folder, std::vector<MissingGlyphFile>& missing) {
    return loadFolder(folder, missing, false);
}

QString glyphFileUnreadableMessage(const QString& name, const QString& reason) {
    return QStringLiteral("File ") + name + QStringLiteral(" cannot be read: ") + reason;
}

BitmapFont loadEditorFont(const QString& folder, QStringList& problems) {
    std::vector<MissingGlyphFile> files;
    BitmapFont font = loadFolder(folder, files, true);
    for (const MissingGlyphFile& file : files)
        problems.append(file.unreadable.isEmpty()
                            ? glyphFileNotFoundMessage(file.name)
                            : glyphFileUnreadableMessage(file.name, file.unreadable));
    return font;
}

}  // namespace grave
