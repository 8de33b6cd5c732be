#include "bitmap32.h"
#include "gravetool_commands.h"

namespace grave::tool {

int convertCommand(const QStringList& args, QTextStream& out, QTextStream&) {
    if (args.size() != 2) throw UsageError("convert takes IN and OUT");
    TBitmap32 bitmap;
    bitmap.LoadFromFile(args[0]);
    writePicture(bitmap, args[1]);
    out << "Wrote " << args[1] << " (" << bitmap.Width() << " x " << bitmap.Height() << ")\n";
    return 0;
}

}  // namespace grave::tool
