#include "bitmap32.h"
#include "gravetool_commands.h"

namespace grave::tool {

int convertCommand(const QStringList& args, QTextStream& out, QTextStream&) {
    static const CommandSpec spec{
        QStringLiteral("convert"),
        {QStringLiteral("IN OUT")},
        QStringLiteral("Read any picture (BMP in all its forms, PNG, TIFF, ICO, ...) and write it\n"
                       "as our 32-bit BMP when OUT ends in .bmp, or as PNG when it ends in .png\n"
                       "(a palette PNG when the picture has at most 256 colours and is opaque).\n"),
        {}};
    const CommandLine line(spec, args, 2, 2);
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
