#include "spell_checker.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <bitset>
#include <cerrno>
#include <future>
#include <hunspell.hxx>
#include <mutex>

#include "error.h"
#include "file_io.h"
#include "page_check.h"
#include "page_text_scan.h"
#include "text_lines.h"

namespace grave {
namespace {

constexpr char16_t kTypographicApostrophe = u'\u2019';

bool isApostrophe(QChar c) {
    return c == u'\'' || c == kTypographicApostrophe;
}

// Iconv's name for an encoding as Hunspell's SET spells it.
QByteArray iconvName(const QString& encoding) {
    const QString upper = encoding.toUpper();
    if (upper.startsWith(QLatin1String("MICROSOFT-")))
        return upper.mid(10).toLatin1();  // microsoft-cp1251: CP1251
    return upper.toLatin1();
}

// Words between the program's UTF-16 and the dictionary's own encoding.
class DictionaryCodec {
  public:
    explicit DictionaryCodec(const QString& encoding) {
        const QString upper = encoding.toUpper();
        if (upper == QLatin1String("UTF-8") || upper == QLatin1String("UTF8")) {
            utf8_ = true;
            return;
        }
        const QByteArray name = encoding.toLatin1();
        encoder_ = QStringEncoder(name.constData(), QStringConverter::Flag::Stateless);
        decoder_ = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
        if (encoder_.isValid() && decoder_.isValid()) return;
        // Qt without ICU knows only the Unicode encodings and Latin-1.
        const QByteArray iconv = iconvName(encoding);
        toDictionary_ = iconv_open(iconv.constData(), "UTF-8");
        fromDictionary_ = iconv_open("UTF-8", iconv.constData());
        if (toDictionary_ == invalid() || fromDictionary_ == invalid()) {
            close();
            throw Error(QStringLiteral("unsupported encoding \"%1\"").arg(encoding));
        }
    }
    ~DictionaryCodec() { close(); }
    DictionaryCodec(const DictionaryCodec&) = delete;
    DictionaryCodec& operator=(const DictionaryCodec&) = delete;

    // False when the encoding cannot hold `text`.
    bool encode(const QString& text, std::string& out) const {
        if (utf8_) {
            out = text.toStdString();
            return true;
        }
        if (toDictionary_ == invalid()) {
            encoder_.resetState();
            const QByteArray bytes = encoder_.encode(text);
            if (encoder_.hasError()) return false;
            out.assign(bytes.constData(), std::size_t(bytes.size()));
            return true;
        }
        const QByteArray utf8 = text.toUtf8();
        return convert(toDictionary_, utf8.constData(), std::size_t(utf8.size()), out);
    }

    bool isUtf8() const { return utf8_; }

    QString decode(const char* data, std::size_t size) const {
        if (utf8_) return QString::fromUtf8(data, qsizetype(size));
        if (toDictionary_ == invalid()) {
            decoder_.resetState();
            return decoder_.decode(QByteArrayView(data, qsizetype(size)));
        }
        std::string out;
        if (!convert(fromDictionary_, data, size, out)) return QString();
        return QString::fromStdString(out);
    }

  private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    static bool convert(iconv_t cd, const char* data, std::size_t size, std::string& out) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char* in = const_cast<char*>(data);
        std::size_t left = size;
        char buffer[256];
        while (left > 0) {
            char* to = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t done = iconv(cd, &in, &left, &to, &room);
            out.append(buffer, std::size_t(to - buffer));
            if (done == std::size_t(-1) && errno != E2BIG) return false;
        }
        char* to = buffer;
        std::size_t room = sizeof buffer;
        iconv(cd, nullptr, nullptr, &to, &room);
        out.append(buffer, std::size_t(to - buffer));
        return true;
    }

    void close() {
        if (toDictionary_ != invalid()) iconv_close(toDictionary_);
        if (fromDictionary_ != invalid()) iconv_close(fromDictionary_);
        toDictionary_ = fromDictionary_ = invalid();
    }

    bool utf8_ = false;
    mutable QStringEncoder encoder_;
    mutable QStringDecoder decoder_;
    iconv_t toDictionary_ = invalid();
    iconv_t fromDictionary_ = invalid();
};

// The value of the affix file's `key` line ("SET UTF-8"), as bytes.
QByteArray affixValue(const QByteArray& affix, const char* key) {
    const QByteArray prefix = QByteArray(key) + ' ';
    qsizetype at = 0;
    while (at < affix.size()) {
        qsizetype end = affix.indexOf('\n', at);
        if (end < 0) end = affix.size();
        QByteArray line = affix.mid(at, end - at);
        if (line.startsWith("\xEF\xBB\xBF")) line = line.mid(3);
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
        at = end + 1;
    }
    return {};
}

// The .aff with Hunspell's n-gram and compound suggestion passes off.
// Hunspell keeps the first of two definitions and stops reading the file
// at the second (leaving its affix rules half built), so the file's own
// lines of these two go rather than being outvoted.
QByteArray quickAffix(const QByteArray& affix) {
    QByteArray result;
    result.reserve(affix.size() + 32);
    qsizetype at = 0;
    while (at < affix.size()) {
        qsizetype end = affix.indexOf('\n', at);
        end = end < 0 ? affix.size() : end + 1;
        QByteArrayView line(affix.constData() + at, end - at);
        if (at == 0 && line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
        if (!line.startsWith("MAXNGRAMSUGS") && !line.startsWith("MAXCPDSUGS"))
            result.append(affix.constData() + at, end - at);
        at = end;
    }
    if (!result.isEmpty() && !result.endsWith('\n')) result += '\n';
    result += "MAXNGRAMSUGS 0\nMAXCPDSUGS 0\n";
    return result;
}

// Hunspell 1.7.1 shares one character table between all its handles,
// counted without a lock while a handle is built or freed (fixed upstream in
// 1.7.2), so handles on several threads are built and freed one at a time.
std::mutex& handleLifetimeMutex() {
    static std::mutex mutex;
    return mutex;
}

struct HunspellDeleter {
    void operator()(Hunspell* handle) const {
        const std::lock_guard<std::mutex> lock(handleLifetimeMutex());
        delete handle;
    }
};
using HunspellHandle = std::unique_ptr<Hunspell, HunspellDeleter>;

HunspellHandle makeHunspell(const char* affPath, const char* dicPath) {
    const std::lock_guard<std::mutex> lock(handleLifetimeMutex());
    return HunspellHandle(new Hunspell(affPath, dicPath));
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Hunspell reads its files by path only: `affix` reaches it as a file in
// memory, named through /proc and gone once the handle is built, so the
// installed files stay as they are and nothing is left behind. Null where
// the system has no such files.
HunspellHandle openWithAffix(const QByteArray& affix, const QByteArray& dicPath) {
#if defined(__linux__)
    const FileDescriptor memory(memfd_create("grave-affix", MFD_CLOEXEC));
    if (memory.get() < 0) return nullptr;
    for (qsizetype done = 0; done < affix.size();) {
        const ssize_t wrote =
            ::write(memory.get(), affix.constData() + done, std::size_t(affix.size() - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return nullptr;
        done += wrote;
    }
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(memory.get());
    // Without /proc mounted Hunspell would open no affix file and say nothing.
    if (FileDescriptor(::open(path.constData(), O_RDONLY | O_CLOEXEC)).get() < 0) return nullptr;
    return makeHunspell(path.constData(), dicPath.constData());
#else
    Q_UNUSED(affix);
    Q_UNUSED(dicPath);
    return nullptr;
#endif
}

bool isWordFile(const QString& dic) {
    const QFileInfo info(dic);
    if (!info.isFile()) return false;
    return QFileInfo(info.path() + QLatin1Char('/') + info.completeBaseName() +
                     QStringLiteral(".aff"))
        .isFile();
}

}  // namespace

struct SpellChecker::Impl {
    QString name, encoding;
    QByteArray affPath, dicPath;
    // The amended .aff a Quick checker opens with; empty for Full.
    QByteArray quickAffix;
    SuggestionDepth depth = SuggestionDepth::Full;
    std::unique_ptr<DictionaryCodec> codec;
    HunspellHandle hunspell;
    // WORDCHARS beyond letters, and the dictionary's alphabet: the letters
    // its words hold and its TRY letters, in both cases. An empty alphabet
    // (a dictionary of no letters) takes every letter.
    QSet<char16_t> wordChars;
    std::bitset<0x10000> alphabet;
    bool anyLetter = true;
    QSet<QString> ownWords;
    mutable QHash<QString, bool> known;

    bool isWordChar(QChar c) const {
        return c.isLetter() || c.isMark() || wordChars.contains(c.unicode());
    }
    // A word with such a letter is another language's (Cyrillic or an
    // accented French word for an English dictionary): left alone.
    bool outsideAlphabet(QChar c) const {
        return !anyLetter && c.isLetter() && !alphabet[c.unicode()];
    }
    // Sets `depth` to what the handle was opened with.
    HunspellHandle open() {
        if (!quickAffix.isEmpty()) {
            if (HunspellHandle quick = openWithAffix(quickAffix, dicPath)) {
                depth = SuggestionDepth::Quick;
                return quick;
            }
        }
        depth = SuggestionDepth::Full;
        return makeHunspell(affPath.constData(), dicPath.constData());
    }
    void addLetter(QChar letter) {
        if (!letter.isLetter()) return;
        alphabet.set(letter.unicode());
        alphabet.set(letter.toLower().unicode());
        alphabet.set(letter.toUpper().unicode());
    }
};

SpellChecker::SpellChecker(const QString& nameOrPath, SuggestionDepth depth)
    : d_(std::make_unique<Impl>()) {
    d_->name = nameOrPath;
    const QString dic = findDictionary(nameOrPath);
    if (dic.isEmpty()) throw Error(QStringLiteral("unknown dictionary \"%1\"").arg(nameOrPath));
    const QFileInfo info(dic);
    const QString aff =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".aff");
    const auto unreadable = [&](const QString& reason) {
        return Error(QStringLiteral("cannot read dictionary \"%1\": %2").arg(nameOrPath, reason));
    };
    QByteArray affix, words;
    try {
        affix = readWholeFile(aff);
    } catch (const Error& e) {
        throw unreadable(e.message());
    }
    // Hunspell reads its files (the longest part of opening a dictionary)
    // while ours are checked and the letters gathered; on a fault below,
    // its work is thrown away.
    d_->affPath = QFile::encodeName(aff);
    d_->dicPath = QFile::encodeName(dic);
    if (depth == SuggestionDepth::Quick) d_->quickAffix = quickAffix(affix);
    // The loader alone writes the depth until get() below.
    std::future<HunspellHandle> loading =
        std::async(std::launch::async, [impl = d_.get()] { return impl->open(); });
    try {
        words = readWholeFile(dic);
    } catch (const Error& e) {
        throw unreadable(e.message());
    }
    d_->encoding = QString::fromLatin1(affixValue(affix, "SET"));
    // Hunspell's own default.
    if (d_->encoding.isEmpty()) d_->encoding = QStringLiteral("ISO8859-1");
    try {
        d_->codec = std::make_unique<DictionaryCodec>(d_->encoding);
    } catch (const Error& e) {
        throw unreadable(e.message());
    }
    // The count is digits in every encoding Hunspell reads.
    qsizetype firstBreak = words.indexOf('\n');
    if (firstBreak < 0) firstBreak = words.size();
    bool counted = false;
    const qint64 count = QByteArrayView(words).first(firstBreak).trimmed().toLongLong(&counted);
    if (!counted || count < 0)
        throw unreadable(QStringLiteral("%1 does not start with the count of its words")
                             .arg(QDir::toNativeSeparators(dic)));

    const QByteArray wordChars = affixValue(affix, "WORDCHARS");
    for (const QChar c : d_->codec->decode(wordChars.constData(), std::size_t(wordChars.size())))
        if (!c.isLetter() && !isApostrophe(c)) d_->wordChars.insert(c.unicode());
    const QByteArray tryLetters = affixValue(affix, "TRY");
    for (const QChar c : d_->codec->decode(tryLetters.constData(), std::size_t(tryLetters.size())))
        d_->addLetter(c);
    // Each code unit is looked at once; a word's flags and morphology
    // follow it after "/" or a blank, up to the line's end.
    std::bitset<0x10000> seen;
    bool inWord = true;
    const auto visit = [&](char16_t c) {
        if (c == u'\n' || c == u'\r') {
            inWord = true;
        } else if (c == u'/' || c == u'\t' || c == u' ') {
            inWord = false;
        } else if (inWord && !seen[c]) {
            seen.set(c);
            d_->addLetter(QChar(c));
        }
    };
    const char* const begin = words.constData() + std::min(firstBreak + 1, words.size());
    const char* const end = words.constData() + words.size();
    if (d_->codec->isUtf8()) {
        // Read in place (decoding the whole list first cost 4 ms more of
        // CPU with en_US): ASCII is most of it, a longer sequence is
        // decoded where it stands.
        for (const char* at = begin; at < end;) {
            const auto byte = static_cast<unsigned char>(*at);
            if (byte < 0x80) {
                visit(char16_t(byte));
                ++at;
                continue;
            }
            const char* next = at + 1;
            while (next < end && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
            for (const QChar c : QString::fromUtf8(at, next - at)) visit(c.unicode());
            at = next;
        }
    } else {
        for (const QChar c : d_->codec->decode(begin, std::size_t(end - begin))) visit(c.unicode());
    }
    d_->anyLetter = d_->alphabet.none();
    d_->hunspell = loading.get();
}

SpellChecker::SpellChecker(const SpellChecker& other, std::unique_ptr<Impl> impl)
    : d_(std::move(impl)) {
    const Impl& o = *other.d_;
    d_->name = o.name;
    d_->encoding = o.encoding;
    d_->affPath = o.affPath;
    d_->dicPath = o.dicPath;
    d_->quickAffix = o.quickAffix;
    d_->codec = std::make_unique<DictionaryCodec>(o.encoding);
    d_->hunspell = d_->open();
    d_->wordChars = o.wordChars;
    d_->alphabet = o.alphabet;
    d_->anyLetter = o.anyLetter;
    d_->ownWords = o.ownWords;
}

std::unique_ptr<SpellChecker> SpellChecker::copy() const {
    return std::unique_ptr<SpellChecker>(new SpellChecker(*this, std::make_unique<Impl>()));
}

SpellChecker::~SpellChecker() = default;

const QString& SpellChecker::name() const {
    return d_->name;
}

const QString& SpellChecker::encoding() const {
    return d_->encoding;
}

SpellChecker::SuggestionDepth SpellChecker::suggestionDepth() const {
    return d_->depth;
}

std::vector<WordSpan> SpellChecker::words(const QString& line) const {
    std::vector<WordSpan> result;
    const int size = int(line.size());
    int i = 0;
    // The alignment marks.
    while (i < size && (line[i] == u'*' || line[i] == u'+') && !d_->isWordChar(line[i])) ++i;
    while (i < size) {
        if (!d_->isWordChar(line[i])) {
            ++i;
            continue;
        }
        const int start = i;
        bool letter = false, foreign = false, digit = false;
        for (;;) {
            while (i < size && d_->isWordChar(line[i])) {
                const QChar c = line[i];
                letter = letter || c.isLetter();
                foreign = foreign || d_->outsideAlphabet(c);
                digit = digit || c.isDigit();
                ++i;
            }
            // An apostrophe inside a word belongs to it.
            if (i + 1 < size && isApostrophe(line[i]) && d_->isWordChar(line[i + 1])) {
                ++i;
                continue;
            }
            break;
        }
        // A lone letter is an initial or a letter named, not a word; letters
        // with digits ("BA21", "2nd") are a code or a number.
        if (letter && !foreign && !digit && i - start > 1) result.push_back({start, i - start});
    }
    return result;
}

bool SpellChecker::isKnown(const QString& word) const {
    QString plain = word;
    plain.replace(QChar(kTypographicApostrophe), QLatin1Char('\''));
    if (d_->ownWords.contains(plain)) return true;
    const QString lower = plain.toLower();
    // "Gravemoor" on the list also stands at a sentence's start and in capitals.
    if (plain != lower) {
        const bool capitals = plain == plain.toUpper();
        const bool capitalised = plain.mid(1) == lower.mid(1);
        if (capitals || capitalised) {
            for (const QString& own : {lower, lower.left(1).toUpper() + lower.mid(1)})
                if (d_->ownWords.contains(own)) return true;
        }
    }
    const auto cached = d_->known.constFind(plain);
    if (cached != d_->known.constEnd()) return *cached;
    std::string encoded;
    const bool known = d_->codec->encode(plain, encoded) && d_->hunspell->spell(encoded);
    d_->known.insert(plain, known);
    return known;
}

std::vector<WordSpan> SpellChecker::unknownWords(const QString& line) const {
    std::vector<WordSpan> result;
    for (const WordSpan& span : words(line))
        if (!isKnown(line.mid(span.start, span.length))) result.push_back(span);
    return result;
}

QStringList SpellChecker::suggestions(const QString& word, int count) const {
    QString plain = word;
    plain.replace(QChar(kTypographicApostrophe), QLatin1Char('\''));
    std::string encoded;
    QStringList result;
    if (count <= 0 || !d_->codec->encode(plain, encoded)) return result;
    for (const std::string& s : d_->hunspell->suggest(encoded)) {
        const QString suggestion = d_->codec->decode(s.data(), s.size());
        if (suggestion.isEmpty() || result.contains(suggestion)) continue;
        result.append(suggestion);
        if (result.size() == count) break;
    }
    return result;
}

void SpellChecker::addOwnWords(const QStringList& words) {
    for (const QString& word : words) {
        QString plain = word.trimmed();
        plain.replace(QChar(kTypographicApostrophe), QLatin1Char('\''));
        if (!plain.isEmpty()) d_->ownWords.insert(plain);
    }
    d_->known.clear();
}

void SpellChecker::addOwnWord(const QString& word) {
    addOwnWords({word});
}

QStringList SpellChecker::dictionaryFolders() {
    QStringList folders;
    for (const QString& folder :
         qEnvironmentVariable("DICPATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(folder);
    folders.append(QDir::homePath() + QStringLiteral("/.local/share/hunspell"));
    folders.append(QStringLiteral("/usr/share/hunspell"));
    folders.append(QStringLiteral("/usr/share/myspell/dicts"));
    return folders;
}

QStringList SpellChecker::installedDictionaries() {
    QStringList names;
    for (const QString& folder : dictionaryFolders()) {
        const QDir dir(folder);
        for (const QFileInfo& info :
             dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable)) {
            if (isWordFile(info.filePath()) && !names.contains(info.completeBaseName()))
                names.append(info.completeBaseName());
        }
    }
    names.sort();
    return names;
}

QString SpellChecker::findDictionary(const QString& nameOrPath) {
    if (nameOrPath.isEmpty()) return {};
    if (nameOrPath.endsWith(QLatin1String(".dic")) || nameOrPath.contains(QLatin1Char('/')))
        return isWordFile(nameOrPath) ? nameOrPath : QString();
    for (const QString& folder : dictionaryFolders()) {
        const QString dic = folder + QLatin1Char('/') + nameOrPath + QStringLiteral(".dic");
        if (isWordFile(dic)) return dic;
    }
    return {};
}

QString preferredDictionary(const QStringList& installed, const QString& localeName) {
    const QString locale = localeName.section(QLatin1Char('.'), 0, 0).section(u'@', 0, 0);
    if (installed.contains(locale)) return locale;
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    if (!language.isEmpty() && language != QLatin1String("C") &&
        language != QLatin1String("POSIX")) {
        if (installed.contains(language)) return language;
        for (const QString& name : installed)
            if (name.startsWith(language + QLatin1Char('_'))) return name;
    }
    for (const QString& english : {QStringLiteral("en_US"), QStringLiteral("en_GB")})
        if (installed.contains(english)) return english;
    for (const QString& name : installed)
        if (name.startsWith(QLatin1String("en_")) || name == QLatin1String("en")) return name;
    return {};
}

QString ownWordsPath(const QString& textFile) {
    return QFileInfo(textFile).path() + QStringLiteral("/words.txt");
}

QStringList readOwnWords(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    QStringList words;
    try {
        for (const QString& line : decodeUtf8Lines(readWholeFile(path))) {
            const QString word = line.trimmed();
            if (!word.isEmpty()) words.append(word);
        }
    } catch (const Error& e) {
        throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message()));
    }
    return words;
}

void addOwnWordToFile(const QString& path, const QString& word) {
    QByteArray bytes;
    if (QFileInfo::exists(path)) bytes = readWholeFile(path);
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += '\n';
    bytes += word.toUtf8() + '\n';
    writeFileSafely(path, bytes);
}

Finding unknownWordFinding(int line, int page, const WordSpan& span, const QString& word,
                           const QStringList& suggestions) {
    QString message = QStringLiteral("unknown word \"%1\"").arg(word);
    if (!suggestions.isEmpty())
        message += QStringLiteral(" (%1)").arg(suggestions.join(QStringLiteral(", ")));
    return {line, page, message, FindingKind::UnknownWord, span.start, span.length};
}

std::vector<Finding> unknownWordFindings(int page, const QStringList& lines,
                                         const SpellChecker& spelling) {
    std::vector<Finding> findings;
    for (qsizetype line = 0; line < lines.size(); ++line)
        for (const WordSpan& span : spelling.unknownWords(lines[line]))
            findings.push_back(unknownWordFinding(int(line) + 1, page, span,
                                                  lines[line].mid(span.start, span.length), {}));
    return findings;
}

}  // namespace grave
