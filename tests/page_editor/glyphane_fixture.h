#pragma once

// The page editor window on a small archive and font in a temporary folder,
// every dialog answered from a script. Shared by the window tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "AboutUnit.h"
#include "MainUnit.h"
#include "bitmap_font.h"
#include "bmp_file.h"
#include "dialogs.h"
#include "page_archive.h"
#include "page_findings_model.h"
#include "page_renderer.h"
#include "page_spelling.h"
#include "page_text_box.h"
#include "page_text_store.h"
#include "scripted_dialogs.h"
#include "test_fixtures.h"
#include "test_support.h"
#include "text_lines.h"
#include "tim_file.h"

namespace glyphane_test {

using namespace grave;
using grave::test::grey;
using grave::test::paletteGlyph;
using grave::test::readBytes;
using grave::test::writeBytes;
using grave::ui::FileDialogKind;
using grave::ui::MessageKind;

inline const QString kTitle = QString::fromLatin1(GlyphaneTitle);
inline const QString kOverwrite = QStringLiteral("Do you really want to overwrite the game file?");
// The page whose palette lacks grey 3, one of the font's colours.
constexpr int kPageWithoutGrey3 = 5;

inline QByteArray archiveBytes() {
    QByteArray bytes(kPageArchiveSize, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 5000) & 0xFF);
    for (int page = 0; page < kPageCount; ++page)
        for (int i = 0; i < 16; ++i) {
            int value = i | (i << 5) | (i << 10);
            if (page == kPageWithoutGrey3 && i == 3) value = 31;  // red instead
            bytes[PagePaletteOffset(page) + 2 * i] = char(value & 0xFF);
            bytes[PagePaletteOffset(page) + 2 * i + 1] = char(value >> 8);
        }
    return bytes;
}

// A 4-bit BMP with the 16 greys as its colour table; `indices` row-major.
inline QByteArray fourBitBmp(const std::vector<int>& indices, int width, int height) {
    const int rowBytes = ((width + 1) / 2 + 3) / 4 * 4;
    const int offset = 14 + 40 + 16 * 4;
    QByteArray b(offset + rowBytes * height, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    b[26] = 1;
    b[28] = 4;
    put32(46, 16);
    for (int i = 0; i < 16; ++i) put32(54 + 4 * i, grey(i) & 0xFFFFFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int at = offset + (height - 1 - y) * rowBytes + x / 2;
            const int v = indices[std::size_t(y * width + x)];
            b[at] = char(x % 2 ? (b[at] & 0xF0) | v : (b[at] & 0x0F) | v << 4);
        }
    return b;
}

// A key pressed and released on `target`, without text: shortcuts and
// the keys a widget handles itself.
inline void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// The next control in tab order, past the widget's own parts.
inline QWidget* nextControl(QWidget* widget) {
    QWidget* next = widget->nextInFocusChain();
    while (widget->isAncestorOf(next)) next = next->nextInFocusChain();
    return next;
}

class GlyphaneTest : public grave::test::TempFolderTest {
  protected:
    GlyphaneTest() {
        grave::ui::setApplicationTitle(kTitle);
        appDir = dir.filePath(QStringLiteral("app"));
        QDir().mkpath(appDir + QStringLiteral("/font/sub"));
        paletteGlyph(5, 0).SaveToFile(appDir + QStringLiteral("/font/a.bmp"));
        paletteGlyph(3, 1).SaveToFile(appDir + QStringLiteral("/font/sub/b.bmp"));
        paletteGlyph(4, 2).SaveToFile(appDir + QStringLiteral("/font/star.bmp"));
        writeBytes(appDir + QStringLiteral("/font/font.txt"),
                   "\xEF\xBB\xBF"
                   "A = a.bmp\r\nB = sub\\b.bmp\r\n* = star.bmp\r\n");
        archivePath = dir.filePath(QStringLiteral("ZERAD.PIX"));
        original = archiveBytes();
        // Settings and dictionaries of the test's own; spelling is off
        // unless a test chooses a dictionary, so no installed one decides.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("DICPATH", dir.filePath(QStringLiteral("dicts")).toLocal8Bit());
        QSettings(PageSpelling::settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("spelling/dictionary"), QString());
        writeBytes(archivePath, original);
    }

    QString textTxt() const { return appDir + QStringLiteral("/text.txt"); }

    // Builds the window; the archive dialog gets `archive` (nullopt cancels).
    void start(std::optional<QString> archive) {
        dialogs.fileAnswers.push_back(std::move(archive));
        startAsScripted();
    }
    void startAsScripted() {
        form = std::make_unique<TMainForm>(appDir);
        form->AboutForm = &about;
        if (!form->Terminated) form->show();
    }
    void start() { start(archivePath); }
    // The window made active and its text box focused: keys then go
    // through the window's shortcuts.
    void activate() {
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
    }
    void startActive() {
        start();
        ASSERT_FALSE(form->Terminated);
        activate();
    }

    // The page as a fresh render of `lines` with the font on disk.
    TBitmap32 rendered(const QStringList& lines) {
        QStringList missing;
        const BitmapFont font = loadBitmapFont(appDir, missing);
        TBitmap32 image(kPageWidth, kPageHeight);
        image.Clear(clBlack32);
        renderPageText(lines, font, image);
        return image;
    }
    // The archive bytes once `image` is written into `page`.
    QByteArray withPage(const QByteArray& bytes, const TBitmap32& image, int page) {
        PageArchive archive = PageArchive::FromBytes(bytes);
        archive.EncodePage(image, page, archive.Palette(page));
        return archive.Bytes();
    }
    TBitmap32 decoded(const QByteArray& bytes, int page) {
        PagePalette palette;
        TBitmap32 image;
        PageArchive::FromBytes(bytes).DecodePage(page, palette, image);
        return image;
    }
    TBitmap32 enlarged(const TBitmap32& image) {
        TBitmap32 big(kPreviewWidth, kPreviewHeight);
        image.DrawTo(big, big.BoundsRect(), image.BoundsRect());
        return big;
    }

    void type(const QString& text) {
        for (const QChar c : text) {
            const int key = c == u'\n' ? int(Qt::Key_Return) : int(c.unicode());
            const QString keyText = c == u'\n' ? QStringLiteral("\r") : QString(c);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, keyText);
            QApplication::sendEvent(form->Memo1, &press);
            QApplication::sendEvent(form->Memo1, &release);
        }
    }
    void goTo(int page) { form->ScrollBar1->setValue(page); }
    void click(QPushButton* button, std::optional<bool> confirm = {},
               std::optional<std::optional<QString>> file = {}) {
        if (confirm) dialogs.confirmAnswers.push_back(*confirm);
        if (file) dialogs.fileAnswers.push_back(*file);
        button->click();
    }
    // The findings list's rows as shown.
    QStringList rows() const {
        QStringList list;
        for (int row = 0; row < form->Findings->rowCount(); ++row)
            list << form->Findings->index(row).data().toString();
        return list;
    }
    QStringList errors() const { return dialogs.texts(MessageKind::Error); }
    QStringList plain() const { return dialogs.texts(MessageKind::Plain); }

    QString appDir, archivePath;
    QByteArray original;
    grave::ui::ScriptedDialogs dialogs;
    TAboutForm about{kTitle};
    std::unique_ptr<TMainForm> form;
};

}  // namespace glyphane_test
