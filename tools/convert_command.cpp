#include "bitmap32.h"
#include "gravetool_commands.h"

namespace grave::tool {

int convertCommand(const CommandLine& line, QTextStream& out, QTextStream&) {
    const QString& in = line.arguments()[0];
    const QString& outPath = line.arguments()[1];
    const QString format = pictureFormatOf(line, outPath);
    TBitmap32 bitmap;
    bitmap.LoadFromFile(in);
    writePicture(bitmap, outPath);
    out << "Wrote " << outPath << " (" << bitmap.Width() << " x " << bitmap.Height() << ", "
        << format.toUpper() << ")\n";
    return 0;
}

}  // namespace grave::tool
