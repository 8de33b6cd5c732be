// The CD image reader and the ISO 9660 directory walk, on a track file.
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "disc_image.h"
#include "error.h"
#include "iso9660_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a path: the input as an unnamed file in memory.
    const int fd = ::memfd_create("disc", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    try {
        const grave::DiscImage image(QStringLiteral("/proc/self/fd/%1").arg(fd));
        if (image.volumeSectors() > image.sectorCount()) __builtin_trap();
        const std::vector<grave::DiscFile> files = grave::readDiscFiles(image);
        for (const grave::DiscFile& file : files) {
            // Every file listed is found again by its own path.
            const grave::DiscFile found = grave::findDiscFile(image, file.path);
            if (found.path.compare(file.path, Qt::CaseInsensitive) != 0) __builtin_trap();
            if (file.recordOffset < 0 || file.recordOffset >= 2048) __builtin_trap();
        }
    } catch (const grave::Error&) {
    }
    ::close(fd);
    return 0;
}
