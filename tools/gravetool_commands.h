#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>
#include <stdexcept>

class TBitmap32;

namespace grave::tool {

// Runs one gravetool command line (without the program name). Results go to
// `out`, errors and warnings to `err`; returns the process exit code.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

// A command line that does not fit its command; the text goes to stderr with
// a pointer to --help.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Each command; throws UsageError or grave::Error.
int convertCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int pageCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int stripCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int renderCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// A page number as written on the command line: 0 to 91 in plain digits.
std::optional<int> parsePageNumber(const QString& text);

// Creates the folder `path` and its parents unless they exist.
void ensureFolder(const QString& path);

// Writes `bitmap` as PNG when `path` ends in .png (any case), else as BMP.
void writePicture(const TBitmap32& bitmap, const QString& path);

}  // namespace grave::tool
