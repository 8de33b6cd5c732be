#include "qxPrefs.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

#include "error.h"
#include "file_io.h"
#include "integer_text.h"
#include "text_lines.h"

namespace {

QString decodeAutomatic(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    QStringDecoder::Encoding encoding = QStringDecoder::System;
    if (view.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringDecoder::Utf8;
        view = view.sliced(3);
    } else if (view.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        view = view.sliced(2);
    } else if (view.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        view = view.sliced(2);
    }
    QStringDecoder decoder(
        encoding, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(view);
}

// Up to N comma-separated integers; numbers beyond the N slots are
// still checked but dropped.
template <int N>
std::array<int, N> numberList(const QString& value) {
    std::array<int, N> numbers{};
    QString v = value;
    int i = 0;
    qsizetype comma;
    while ((comma = v.indexOf(u',')) >= 0) {
        const int n = grave::strToInt(TQXPrefs::TrimControls(v.left(comma)));
        if (i < N) numbers[i] = n;
        ++i;
        v = TQXPrefs::TrimControls(v.mid(comma + 1));
    }
    const int n = grave::strToInt(TQXPrefs::TrimControls(v));
    if (i < N) numbers[i] = n;
    return numbers;
}

}  // namespace

TQXPrefs::TQXPrefs(const QString& PrefsIn, bool UTF8) : UseUTF8(UTF8) {
    const QByteArray bytes = grave::readWholeFile(PrefsIn);
    PrefsList = UTF8 ? grave::decodeUtf8Lines(bytes) : grave::splitLines(decodeAutomatic(bytes));
    ParsePrefs();
}

TQXPrefs::TQXPrefs(const QStringList& PrefsIn) : PrefsList(PrefsIn) {
    ParsePrefs();
}

QString TQXPrefs::TrimControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32) ++begin;
    while (end > begin && text[end - 1].unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

QString TQXPrefs::DecodeChars(const QString& text) {
    static const QString kEscape = QStringLiteral("$CHAR");
    QString result = text;
    for (int n = 255; n >= 0; --n) {
        // Only an escape can produce text that a later pass matches, so a
        // text without one is finished.
        if (!result.contains(kEscape)) break;
        result.replace(kEscape + QString::number(n), QString(QChar(char16_t(n))));
    }
    return result;
}

void TQXPrefs::ParsePrefs() {
    Keys.clear();
    Values.clear();
    Lines.clear();
    for (qsizetype i = 0; i < PrefsList.size(); ++i) {
        const QString& line = PrefsList[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        Lines.push_back(int(i + 1));
        Keys.append(DecodeChars(TrimControls(line.left(eq))));
        Values.append(DecodeChars(TrimControls(line.mid(eq + 1))));
    }
    ItemsCount = int(Keys.size());
}

QString TQXPrefs::GetValue(const QString& Key) const {
    const int i = GetKeyIndex(Key);
    return i >= 0 ? Values[i] : QString();
}

QString TQXPrefs::GetValue(int Index) const {
    if (Index < 0 || Index >= Values.size()) return QString();
    return Values[Index];
}

QString TQXPrefs::GetKey(const QString& Value) const {
    const qsizetype i = Values.lastIndexOf(Value);
    return i >= 0 ? Keys[i] : QString();
}

QString TQXPrefs::GetKeyAt(int Index) const {
    if (Index < 0 || Index >= Keys.size()) return QString();
    return Keys[Index];
}

int TQXPrefs::GetKeyIndex(const QString& Key) const {
    return int(Keys.lastIndexOf(Key));
}

int TQXPrefs::EntryLine(int Index) const {
    if (Index < 0 || std::size_t(Index) >= Lines.size()) return 0;
    return Lines[std::size_t(Index)];
}

int TQXPrefs::GetValueInt(const QString& Key) const {
    return grave::strToInt(GetValue(Key));
}

TRect TQXPrefs::GetValueRect(const QString& Key) const {
    const auto n = numberList<4>(GetValue(Key));
    return TRect{n[0], n[1], n[2], n[3]};
}

TPoint TQXPrefs::GetValuePoint(const QString& Key) const {
    const QString v = GetValue(Key);
    const qsizetype comma = v.indexOf(u',');
    // Without a comma the text before it is the whole value and the text
    // after it is empty, which does not convert.
    const QString first = comma < 0 ? v : v.left(comma);
    const QString second = comma < 0 ? QString() : v.mid(comma + 1);
    return TPoint{grave::strToInt(TrimControls(first)), grave::strToInt(TrimControls(second))};
}

TColor TQXPrefs::GetValueColor(const QString& Key) const {
    const auto n = numberList<3>(GetValue(Key));
    return TColor(n[0] & 0xFF) | (TColor(n[1] & 0xFF) << 8) | (TColor(n[2] & 0xFF) << 16);
}

TColor32 TQXPrefs::GetValueColor32(const QString& Key) const {
    const auto n = numberList<3>(GetValue(Key));
    return Color32(std::uint8_t(n[0]), std::uint8_t(n[1]), std::uint8_t(n[2]), 255);
}

void TQXPrefs::SetValue(const QString& Key, const QString& Value) {
    for (qsizetype i = 0; i < Keys.size(); ++i)
        if (Keys[i] == Key) Values[i] = Value;
}

void TQXPrefs::AddValue(const QString& Key, const QString& Value) {
    Keys.append(Key);
    Values.append(Value);
}

void TQXPrefs::SavePrefs(const QString& Filename) const {
    QStringList lines;
    lines.reserve(Keys.size());
    for (qsizetype i = 0; i < Keys.size(); ++i)
        lines.append(Keys[i] + QStringLiteral(" = ") + Values[i]);
    if (UseUTF8) {
        grave::writeFileSafely(Filename, grave::encodeUtf8Lines(lines));
        return;
    }
    QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes.append(encoder.encode(line));
        bytes.append("\r\n");
    }
    grave::writeFileSafely(Filename, bytes);
}
