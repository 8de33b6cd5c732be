// The least any Qt program does for `gravetool find`: started with QtCore
// loaded, it reads the text file whole and counts the lines holding the
// pattern. Run beside gravetool find and grep, it shows how much of find's
// time is a Qt program's start.
#include <QByteArray>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: qtcore_floor PATTERN FILE\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray pattern(argv[1]);
    int lines = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains(pattern)) ++lines;
    std::printf("%d\n", lines);
    return lines > 0 ? 0 : 1;
}
