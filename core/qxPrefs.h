#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "color32.h"

// The platform colour word: red in bits 0-7, green 8-15, blue 16-23.
using TColor = std::uint32_t;

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

// A key/value preference file: lines "key = value", read into an ordered
// table of entries. Keys need not be unique; every lookup takes the last
// match. Keys and values are trimmed of code units 0 to 32 and then have
// their "$CHARn" escapes decoded.
class TQXPrefs {
  public:
    // Reads the file at `PrefsIn`: as UTF-8 (a byte-order mark is skipped)
    // when `UTF8` is true, else by its byte-order mark (UTF-8, UTF-16 LE or
    // BE) or, without one, in the system locale's encoding. Throws
    // grave::Error when the file cannot be read, or in UTF-8 mode when it is
    // not valid UTF-8.
    TQXPrefs(const QString& PrefsIn, bool UTF8);
    explicit TQXPrefs(const QStringList& PrefsIn);

    QString GetValue(const QString& Key) const;
    // Index outside 0 .. ItemsCount - 1 gives the empty text.
    QString GetValue(int Index) const;
    QString GetKey(const QString& Value) const;
    // Key of entry `Index`; empty outside 0 .. ItemsCount - 1.
    QString GetKeyAt(int Index) const;
    int GetKeyIndex(const QString& Key) const;
    // The line, counted from 1, that entry `Index` was read from; 0 for an
    // entry added later or an index outside the table.
    int EntryLine(int Index) const;

    // Conversions of GetValue(Key); each throws grave::Error when a number's
    // text is empty or not an integer.
    int GetValueInt(const QString& Key) const;
    TRect GetValueRect(const QString& Key) const;
    TPoint GetValuePoint(const QString& Key) const;
    TColor GetValueColor(const QString& Key) const;
    TColor32 GetValueColor32(const QString& Key) const;

    void SetValue(const QString& Key, const QString& Value);
    // Appends an entry; ItemsCount keeps counting the entries read.
    void AddValue(const QString& Key, const QString& Value);
    // "key = value" lines, CR LF after each; UTF-8 with a byte-order mark
    // when UseUTF8, else the system locale's encoding.
    void SavePrefs(const QString& Filename) const;

    // Every "$CHARn" (n from 0 to 255, no leading zero) becomes the code unit
    // n, in 256 passes from n = 255 down to 0.
    static QString DecodeChars(const QString& text);
    // Removes code units 0 to 32 from both ends.
    static QString TrimControls(const QString& text);

    bool UseUTF8 = false;
    int ItemsCount = 0;

  private:
    void ParsePrefs();

    QStringList PrefsList;
    QStringList Keys;
    QStringList Values;
    std::vector<int> Lines;
};
