/*
 * Builds a whole page archive in memory, with invented pages, and returns its bytes. A first pass
 * makes a 16-colour palette for each page and writes it into the raw bytes; these then become a
 * PageArchive, and a second pass paints each page with PagePainter and encodes it against the
 * palette held by the archive. Both passes depend on one rule: a page may contain only its own
 * palette's colours, so nothing is painted smooth and a stray colour ends in an Error. Random
 * generators seeded from the page number choose hues, layout and lettering, so an added or moved
 * draw changes what follows on that page.
 */
#include "demo_pages.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <vector>

#include "bitmap32.h"
#include "demo_random.h"
#include "demo_set.h"
#include "error.h"
#include "page_archive.h"
#include "shapes.h"

namespace grave::demo {
namespace {

// What each of the page's own palette entries (5 to 15) is drawn with.
enum Entry : int {
    kBlack = 0,
    kFrameDark = 5,
    kFrameMid,
    kFrameLight,
    kLetter,
    kLetterShadow,
    kPictureDark,
    kPictureMid,
    kPictureLight,
    kGlow,
    kGreen,
    kNumber,
};

using PsxPalette = std::array<quint16, 16>;
using Colors = std::array<QColor, 16>;

// One line of the page's text area: rows 1 + 16 * slot to 15 further down.
constexpr int kSlots = 12;
constexpr int slotTop(int slot) {
    return 1 + 16 * slot;
}
// Both columns belong to the area, so it is 239 - 16 + 1 = 224 pixels wide.
constexpr int kAreaLeft = 16, kAreaRight = 239;

// Five bits per channel remain, so 255 becomes 31 and 100 becomes 12. Colours that differ only in
// the low three bits become equal, which is why pagePalette has to look for duplicates.
quint16 toPsx(const QColor& c) {
    return psxColor(c.red() >> 3, c.green() >> 3, c.blue() >> 3);
}

PsxPalette pagePalette(int page, Random& random) {
    PsxPalette psx{};
    // Entry 0 stays zero, which is black. The font's entries go in before the page's own, so that
    // those can be compared with them.
    for (int entry = 1; entry <= 4; ++entry) psx[std::size_t(entry)] = fontEntryOfPage(page, entry);
    // Steps of 67 degrees keep neighbouring pages apart: page 0 starts from hue 0, page 1 from 67,
    // and page 6 from 402, which wraps to 42.
    const int frameHue = (page * 67 + random.below(30)) % 360;
    const int pictureHue = (frameHue + 120 + random.below(90)) % 360;
    const int letterHue = (frameHue + 20 + random.below(40)) % 360;
    struct Hsv {
        int hue, saturation, value;
    };
    // Row i becomes entry 5 + i, so the rows must keep the order of Entry from kFrameDark to
    // kNumber. The draws inside the braces run from top to bottom.
    const Hsv roles[11] = {
        {frameHue, 170, 100},
        {frameHue, 170, 165},
        {frameHue, 110, 230},
        {letterHue, 40 + random.below(50), 200 + random.below(45)},
        {letterHue, 120, 85},
        {pictureHue, 150, 90},
        {pictureHue, 110, 160},
        {pictureHue, 50, 225},
        {35 + random.below(25), 150, 250},
        {90 + random.below(50), 160, 140},
        {frameHue, 60, 250},
    };
    for (int i = 0; i < 11; ++i) {
        const Hsv& c = roles[i];
        quint16 value = toPsx(QColor::fromHsv(c.hue, c.saturation, c.value));
        // A colour already in the palette (or any of the font's, even where
        // this page lacks it) would encode as another entry, so it moves a
        // step in blue until it is free.
        const auto taken = [&](quint16 v) {
            // Zero would be taken for entry 0. Of the page's entries only 1 to 4 + i are searched,
            // because the later ones are not filled yet.
            return v == 0 ||
                   std::find(kFontColors.begin(), kFontColors.end(), v) != kFontColors.end() ||
                   std::find(psx.begin() + 1, psx.begin() + 5 + i, v) != psx.begin() + 5 + i;
        };
        while (taken(value)) value = quint16((value & 0x03FF) | ((((value >> 10) + 1) & 31) << 10));
        // The step changes blue alone: 12 becomes 13, and 31 wraps to 0. There are 32 blues for
        // one red and green, more than the colours that can be taken, so the loop above ends.
        // Storing the value makes it count as taken for the next rows.
        psx[std::size_t(5 + i)] = value;
    }
    return psx;
}

// The made-up script of the game's original pages: blocky letters of
// 2-pixel strokes between the nodes of a 3 x 3 grid, 9 pixels high.
struct Letter {
    // Without the gap to the next letter; drawText and drawHeading add that one pixel themselves.
    int width;
    // Relative to the letter's top left corner. Blocks may overlap, and one may lie above the
    // corner, at a negative y.
    std::vector<QRect> blocks;
};

std::vector<Letter> makeScript() {
    // A fixed seed, independent of the page, gives all pages the same alphabet.
    Random random(0x5C819u);
    std::vector<Letter> letters;
    for (int n = 0; n < 26; ++n) {
        Letter letter;
        letter.width = random.between(5, 7);
        // Left edges of the 2-pixel strokes: a width of 5 gives columns 0, 1 and 3, a width of 7
        // gives 0, 2 and 5. The last row, 7, plus the stroke makes the height of 9.
        const int columns[3] = {0, (letter.width - 2) / 2, letter.width - 2};
        const int rows[3] = {0, 4, 7};
        // Six horizontal and six vertical strokes join neighbouring nodes. The added 2 makes each
        // cover both of its nodes, so strokes that meet leave no notch: rows 0 and 4 give a
        // vertical 6 pixels high.
        std::vector<QRect> strokes;
        for (int r = 0; r < 3; ++r)
            for (int a = 0; a < 2; ++a)
                strokes.emplace_back(columns[a], rows[r], columns[a + 1] - columns[a] + 2, 2);
        const std::size_t firstVertical = strokes.size();
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 2; ++a)
                strokes.emplace_back(columns[c], rows[a], 2, rows[a + 1] - rows[a] + 2);
        // Shuffled, the first few make the letter; a vertical keeps it upright.
        for (std::size_t i = strokes.size() - 1; i > 0; --i)
            std::swap(strokes[i], strokes[std::size_t(random.below(int(i) + 1))]);
        const int count = random.between(3, 5);
        letter.blocks.assign(strokes.begin(), strokes.begin() + count);
        if (std::none_of(letter.blocks.begin(), letter.blocks.end(),
                         [](const QRect& b) { return b.height() > 2; }))
            letter.blocks.push_back(strokes[firstVertical + std::size_t(random.below(6))]);
        // About one letter in four gets an accent, with row -1 left empty between it and the
        // letter.
        if (random.below(4) == 0) letter.blocks.emplace_back(columns[1], -2, 2, 1);
        letters.push_back(std::move(letter));
    }
    return letters;
}

const std::vector<Letter>& script() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and the alphabet is made only once.
    static const std::vector<Letter> letters = makeScript();
    return letters;
}

class PagePainter {
  public:
    PagePainter(int page, const PsxPalette& psx, Random& random)
        : page_(page), random_(random), image_(kPageWidth, kPageHeight, QImage::Format_RGB32) {
        // The colours are decoded from the stored 15-bit values, not taken from the HSV originals,
        // whose lost low bits would make the painted pixels differ from the palette's.
        for (int i = 0; i < 16; ++i) {
            const TColor32 c = DecodePsxColor(psx[std::size_t(i)]);
            colors_[std::size_t(i)] = QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
        }
        image_.fill(colors_[kBlack]);
    }

    QImage draw() {
        QPainter p(&image_);
        // Every pixel must be one of the palette's colours.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        drawFrame(p);
        // Each layout keeps to slots 0 to 10 and leaves slot 11 to the page number. In the first,
        // the pictures fill rows 3 to 60 and the text begins with slot 4 at row 65.
        switch (random_.below(4)) {
            case 0:  // pictures above the text
                drawPictures(p, QRect(20, slotTop(0) + 2, 216, 58));
                drawText(p, kAreaLeft + 6, kAreaRight - 6, 4, 10);
                break;
            case 1:  // text above the pictures
                drawText(p, kAreaLeft + 6, kAreaRight - 6, 0, 6);
                drawPictures(p, QRect(20, slotTop(7) + 2, 216, 60));
                break;
            case 2:  // one picture beside the text
                drawPicture(p, random_.below(kPictureKinds), QRect(20, 40, 70, 90));
                drawText(p, 98, kAreaRight - 6, 0, 10);
                break;
            default:  // a heading, two paragraphs and a divider
                drawHeading(p, 0);
                drawText(p, kAreaLeft + 6, kAreaRight - 6, 2, 5);
                drawDivider(p, slotTop(6) + 7);
                drawText(p, kAreaLeft + 6, kAreaRight - 6, 7, 10);
                break;
        }
        drawNumber(p);
        return image_;
    }

  private:
    // Must agree with the cases in drawPicture, where kind 5 is the default. Raising it without
    // adding a case would only draw that last picture more often.
    static constexpr int kPictureKinds = 6;

    const QColor& c(int entry) const { return colors_[std::size_t(entry)]; }

    // Both side bands and the top row, which the text renderer never draws.
    // They last only until the page is written: the rendered page is black
    // outside its text area, and writing it blackens the frame too.
    void drawFrame(QPainter& p) {
        // Drawn once for the page, so both side bands carry the same motif.
        const int style = random_.below(6);
        p.fillRect(0, 0, kPageWidth, 1, c(kFrameMid));
        for (const int left : {0, kPageWidth - 16}) {
            p.fillRect(left + 1, 0, 1, kPageHeight, c(kFrameMid));
            p.fillRect(left + 14, 0, 1, kPageHeight, c(kFrameDark));
            p.fillRect(left + 2, 1, 12, 3, c(kFrameDark));
            p.fillRect(left + 2, kPageHeight - 4, 12, 3, c(kFrameDark));
            for (int y = 8; y + 10 < kPageHeight; y += 16) drawMotif(p, style, left + 4, y);
        }
    }

    // One 8 x 8 tile of a side band's repeating pattern.
    void drawMotif(QPainter& p, int style, int x, int y) {
        // Tiles start 16 rows apart, so styles 3 and 4 can run on into the gap below their 8 rows.
        // The zigzag of style 3 returns to its left column at y + 16, exactly where the next tile
        // begins, and so looks unbroken.
        switch (style) {
            case 0:
                p.setPen(c(kFrameDark));
                p.setBrush(c(kFrameLight));
                p.drawPolygon(QPolygon({{x + 4, y}, {x + 8, y + 4}, {x + 4, y + 8}, {x, y + 4}}));
                break;
            case 1:
                p.setPen(c(kFrameLight));
                p.setBrush(c(kFrameDark));
                p.drawEllipse(x, y, 7, 7);
                break;
            case 2:
                p.fillRect(x + 3, y, 2, 9, c(kFrameLight));
                p.fillRect(x, y + 2, 8, 2, c(kFrameLight));
                break;
            case 3:
                p.setPen(c(kFrameLight));
                p.drawLine(x, y, x + 7, y + 8);
                p.drawLine(x + 7, y + 8, x, y + 16);
                break;
            case 4:
                p.setPen(c(kFrameLight));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(x + 1, y - 1, 5, 10);
                p.setPen(c(kFrameMid));
                p.drawEllipse(x, y + 9, 7, 4);
                break;
            default:
                p.fillRect(x, y, 8, 8, c(kFrameMid));
                p.fillRect(x + 2, y + 2, 4, 4, c(kBlack));
                p.fillRect(x + 3, y + 3, 2, 2, c(kFrameLight));
                break;
        }
    }

    // Lettering in the script on lines `first` to `last`, from column `left`
    // to `right`, in paragraphs.
    void drawText(QPainter& p, int left, int right, int first, int last) {
        const std::vector<Letter>& letters = script();
        std::vector<QRect> blocks;
        bool paragraphStart = true;
        for (int slot = first; slot <= last; ++slot) {
            // The last line ends its paragraph without using up a random draw; any other does so
            // about one time in four.
            const bool paragraphEnd = slot == last || random_.below(4) == 0;
            // A paragraph's last line stops early. With columns 22 to 233, 35 percent gives 22 +
            // 73 = 95 as its limit and 80 percent gives 190.
            const int end =
                paragraphEnd ? left + (right - left) * random_.between(35, 80) / 100 : right;
            int x = left + (paragraphStart ? 10 : 0);
            // Letters take rows 3 to 11 of the slot, their shadow reaches row 12 and an accent
            // sits in row 1, so all of it stays within the slot's 15 rows.
            const int y = slotTop(slot) + 3;
            for (;;) {
                const int length = random_.between(2, 7);
                std::vector<int> word;
                int width = 0;
                for (int i = 0; i < length; ++i) {
                    word.push_back(random_.below(int(letters.size())));
                    width += letters[std::size_t(word.back())].width + 1;
                }
                // The word is measured whole before any of it is kept, so none is cut at the
                // margin. One that does not fit is dropped and ends the line; it is not carried to
                // the next.
                if (x + width > end) break;
                for (int k : word) {
                    for (const QRect& b : letters[std::size_t(k)].blocks)
                        blocks.push_back(b.translated(x, y));
                    x += letters[std::size_t(k)].width + 1;
                }
                x += 5;
            }
            paragraphStart = paragraphEnd;
        }
        // All shadows go down before the first letter. Painted block by block, the shadow of one
        // stroke would darken the strokes it overlaps.
        for (const QRect& b : blocks) p.fillRect(b.translated(1, 1), c(kLetterShadow));
        for (const QRect& b : blocks) p.fillRect(b, c(kLetter));
    }

    // A word of the script at twice the size, centred on lines `slot` and the
    // one below.
    void drawHeading(QPainter& p, int slot) {
        const std::vector<Letter>& letters = script();
        std::vector<int> word;
        int width = 0;
        for (int i = random_.between(3, 6); i > 0; --i) {
            word.push_back(random_.below(int(letters.size())));
            width += 2 * (letters[std::size_t(word.back())].width + 1);
        }
        // For slot 0 this is row 8: the doubled letters fill 18 rows, to row 25, their shadow
        // reaches 27 and the rule below lies at row 30, clear of slot 2 at row 33.
        const int y = slotTop(slot) + 7;
        // The dark copy, 2 pixels down and right, comes first, and the light one is painted over
        // it. Both passes start again from the same x.
        for (const auto& [offset, entry] : {std::pair{2, kFrameDark}, std::pair{0, kFrameLight}}) {
            int x = (kAreaLeft + kAreaRight - width) / 2;
            for (int k : word) {
                for (const QRect& b : letters[std::size_t(k)].blocks)
                    p.fillRect(QRect(x + 2 * b.x() + offset, y + 2 * b.y() + offset, 2 * b.width(),
                                     2 * b.height()),
                               c(entry));
                x += 2 * (letters[std::size_t(k)].width + 1);
            }
        }
        p.fillRect(kAreaLeft + 30, y + 22, kAreaRight - kAreaLeft - 60, 1, c(kFrameMid));
    }

    void drawDivider(QPainter& p, int y) {
        const int middle = (kAreaLeft + kAreaRight) / 2;
        // The middle is column 127, so this line covers 40 to 118 and the next one 136 to 215.
        // That leaves 4 empty pixels on each side of the diamond at 123 to 131.
        p.fillRect(kAreaLeft + 24, y, middle - kAreaLeft - 32, 1, c(kFrameMid));
        p.fillRect(middle + 9, y, kAreaRight - middle - 32, 1, c(kFrameMid));
        p.setPen(c(kFrameDark));
        p.setBrush(c(kFrameLight));
        p.drawPolygon(
            QPolygon({{middle, y - 4}, {middle + 4, y}, {middle, y + 4}, {middle - 4, y}}));
    }

    // The page number as the editor shows it (one more than the archive's),
    // on the last line between two small diamonds.
    void drawNumber(QPainter& p) {
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPixelSize(13);
        font.setBold(true);
        // Smoothed glyph edges would be blends that the palette lacks, and drawDemoArchive would
        // reject the page.
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(c(kNumber));
        const QRect box(kAreaLeft, slotTop(11), kAreaRight - kAreaLeft + 1, 15);
        const QString text = QString::number(page_ + 1);
        p.drawText(box, Qt::AlignCenter, text);
        // Half the number's width plus 8, so the diamonds move outwards as the number grows. The
        // metrics are those of the font set above.
        const int half = p.fontMetrics().horizontalAdvance(text) / 2 + 8;
        const int middle = (kAreaLeft + kAreaRight) / 2, y = box.center().y();
        p.setPen(c(kFrameDark));
        p.setBrush(c(kFrameLight));
        for (const int x : {middle - half, middle + half})
            p.drawPolygon(QPolygon({{x, y - 3}, {x + 3, y}, {x, y + 3}, {x - 3, y}}));
    }

    // One to three different pictures side by side in `band`.
    void drawPictures(QPainter& p, const QRect& band) {
        const int count = random_.between(1, 3);
        std::array<int, kPictureKinds> kinds;
        for (int i = 0; i < kPictureKinds; ++i) kinds[std::size_t(i)] = i;
        // Shuffling a list that holds each kind once is what makes the first `count` entries
        // differ.
        for (int i = kPictureKinds - 1; i > 0; --i)
            std::swap(kinds[std::size_t(i)], kinds[std::size_t(random_.below(i + 1))]);
        const int width = band.width() / count;
        for (int i = 0; i < count; ++i) {
            // The picture is never wider than the band is high. Three pictures in a band of 216 x
            // 58 have 72 columns each, so a side of 58 is centred with 7 columns to its left.
            const int side = std::min(width, band.height());
            drawPicture(p, kinds[std::size_t(i)],
                        QRect(band.left() + i * width + (width - side) / 2, band.top(), side,
                              band.height()));
        }
    }

    void drawPicture(QPainter& p, int kind, const QRect& box) {
        switch (kind) {
            case 0:
                drawTombstone(p, box);
                break;
            case 1:
                drawMoon(p, box);
                break;
            case 2:
                drawCandle(p, box);
                break;
            case 3:
                drawKey(p, box);
                break;
            case 4:
                drawCrest(p, box);
                break;
            default:
                drawBat(p, box);
                break;
        }
    }

    void drawTombstone(QPainter& p, const QRect& box) {
        const int w = box.width() * 11 / 20, h = box.height() * 4 / 5;
        // The stone's last row is box.bottom() - 3, directly above the two rows of ground. The
        // grass is painted later and covers its foot.
        const QRect stone(box.center().x() - w / 2, box.bottom() - 2 - h, w, h);
        p.setPen(c(kPictureDark));
        p.setBrush(c(kPictureMid));
        p.drawPath(tombstone(stone));
        const int cx = stone.center().x(), top = stone.top() + w / 3;
        p.fillRect(cx - 1, top, 3, h / 3, c(kPictureDark));
        p.fillRect(cx - w / 6, top + h / 10, w / 3 + 1, 3, c(kPictureDark));
        p.fillRect(box.left(), box.bottom() - 2, box.width(), 2, c(kGreen));
        p.setPen(c(kGreen));
        for (int x = box.left() + 1; x < box.right(); x += 3)
            p.drawLine(x, box.bottom() - 2, x + random_.between(-1, 1),
                       box.bottom() - 3 - random_.below(4));
    }

    void drawMoon(QPainter& p, const QRect& box) {
        const int r = std::min(box.width(), box.height()) * 2 / 5;
        const QPoint centre = box.center();
        p.setPen(Qt::NoPen);
        p.setBrush(c(kGlow));
        p.drawEllipse(centre, r, r);
        // A second disc in the background colour, shifted right and up, cuts the first down to a
        // crescent. It works only while the page behind it is still black.
        p.setBrush(c(kBlack));
        const int shift = r * random_.between(40, 60) / 100;
        p.drawEllipse(centre + QPoint(shift, -shift / 2), r, r);
        for (int i = 0; i < 4; ++i) {
            const int x = box.left() + random_.below(box.width()),
                      y = box.top() + random_.below(box.height());
            // Keeps stars off the moon, so fewer than four may appear. In a box of 58 the radius
            // is 23, and a star needs a distance of 46, which only places towards the corners
            // reach.
            if (QPoint(x - centre.x(), y - centre.y()).manhattanLength() < 2 * r) continue;
            p.fillRect(x - 2, y, 5, 1, c(kPictureLight));
            p.fillRect(x, y - 2, 1, 5, c(kPictureLight));
        }
    }

    void drawCandle(QPainter& p, const QRect& box) {
        const int cx = box.center().x(), w = std::max(6, box.width() / 5),
                  h = box.height() * 9 / 20;
        // The body ends at box.bottom() - 6 and so stands inside the dish, which is painted first.
        // The flame needs 13 more rows above it.
        const QRect body(cx - w / 2, box.bottom() - 5 - h, w, h);
        p.setPen(c(kPictureDark));
        p.setBrush(c(kPictureMid));
        p.drawEllipse(QRect(cx - w, box.bottom() - 7, 2 * w, 6));
        p.setPen(c(kPictureMid));
        p.setBrush(c(kPictureLight));
        p.drawRect(body);
        p.fillRect(body.left() + 1, body.top() + 1, 2, h / 3, c(kPictureLight));
        p.fillRect(cx, body.top() - 3, 1, 3, c(kPictureDark));
        p.setPen(Qt::NoPen);
        p.setBrush(c(kGlow));
        p.drawEllipse(QRect(cx - 3, body.top() - 13, 7, 11));
        p.setBrush(c(kNumber));
        p.drawEllipse(QRect(cx - 1, body.top() - 8, 3, 5));
    }

    void drawKey(QPainter& p, const QRect& box) {
        const int cy = box.center().y(), r = box.height() / 5;
        const int left = box.left() + 2;
        p.setPen(QPen(c(kGlow), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(left, cy - r, 2 * r, 2 * r));
        // The shaft takes the width the ring leaves. In a box of 58 the radius is 11, so measured
        // from the box's left edge the shaft runs from column 25 to 53.
        const int shaftLeft = left + 2 * r + 1, shaftRight = box.right() - 3;
        p.fillRect(shaftLeft, cy - 1, shaftRight - shaftLeft, 3, c(kGlow));
        p.fillRect(shaftRight - 8, cy + 2, 3, 6, c(kGlow));
        p.fillRect(shaftRight - 3, cy + 2, 3, 8, c(kGlow));
        p.fillRect(left + r - 1, cy - 1, 3, 3, c(kPictureDark));
    }

    void drawCrest(QPainter& p, const QRect& box) {
        const int w = std::min(box.width(), box.height()) * 3 / 4;
        const int l = box.center().x() - w / 2, t = box.top() + 2, r = l + w, b = box.bottom() - 2;
        const int shoulder = t + (b - t) * 11 / 20;
        p.setPen(c(kFrameLight));
        p.setBrush(c(kPictureMid));
        p.drawPolygon(QPolygon({{l, t}, {r, t}, {r, shoulder}, {(l + r) / 2, b}, {l, shoulder}}));
        p.setPen(Qt::NoPen);
        p.setBrush(c(kPictureLight));
        const int cy = t + (b - t) / 2;
        p.drawPolygon(QPolygon({{l + 2, cy + 6},
                                {(l + r) / 2, cy - 6},
                                {r - 1, cy + 6},
                                {r - 1, cy + 11},
                                {(l + r) / 2, cy - 1},
                                {l + 2, cy + 11}}));
        p.setBrush(c(kGlow));
        for (const int x : {l + w / 4, l + w / 2, l + 3 * w / 4})
            p.drawEllipse(QPoint(x, t + 7), 2, 2);
    }

    void drawBat(QPainter& p, const QRect& box) {
        const int cx = box.center().x(), cy = box.center().y();
        // Half the wingspan, limited by the height as well: a box of 58 x 58 gives 29 - 2 = 27.
        const int span = std::min(box.width(), box.height() * 2) / 2 - 2;
        p.setPen(Qt::NoPen);
        p.setBrush(c(kPictureMid));
        // The outline runs from the neck over the right wing, back along the lower edge and up the
        // left wing. Below, odd i gives a point at cy + 7 and even i a notch at cy + 2; for
        // negative odd i the remainder is -1, still not 0, so both wings match.
        QPolygon wings;
        wings << QPoint(cx, cy - 2) << QPoint(cx + span / 3, cy - 9) << QPoint(cx + span, cy - 6);
        // The scalloped trailing edge, from the right tip back to the left.
        for (int i = 3; i >= -3; --i) wings << QPoint(cx + i * span / 3, cy + (i % 2 == 0 ? 2 : 7));
        wings << QPoint(cx - span, cy - 6) << QPoint(cx - span / 3, cy - 9);
        p.drawPolygon(wings);
        p.setBrush(c(kPictureDark));
        p.drawEllipse(QPoint(cx, cy), 4, 7);
        p.fillRect(cx - 4, cy - 10, 2, 4, c(kPictureDark));
        p.fillRect(cx + 3, cy - 10, 2, 4, c(kPictureDark));
        p.fillRect(cx - 2, cy - 4, 1, 1, c(kGlow));
        p.fillRect(cx + 2, cy - 4, 1, 1, c(kGlow));
    }

    int page_;
    // Owned by the caller, and must outlive the painter. The drawing methods all take their draws
    // from this one sequence.
    Random& random_;
    QImage image_;
    Colors colors_;
};

// Tail bytes of every block, which no page owns: never zero, and different
// in every block so that a tool that moves them shows.
void fillBlockTails(QByteArray& bytes) {
    // The first byte after the last row of the block's second page. The same offset serves each
    // block, since a block holds two pages.
    const qint64 tailStart = PageRowOffset(1, kPageHeight - 1) + kPageRowBytes;
    // The remainder is 0 to 254, so the added 1 keeps each byte between 1 and 255. The same
    // position in neighbouring blocks differs by 13 modulo 255.
    for (int block = 0; block < kPageCount / 2; ++block)
        for (qint64 i = tailStart; i < kPageBlockSize; ++i)
            bytes[block * kPageBlockSize + i] = char(1 + (i * 7 + block * 13) % 255);
}

}  // namespace

QByteArray drawDemoArchive() {
    QByteArray bytes(kPageArchiveSize, '\0');
    fillBlockTails(bytes);
    std::array<PsxPalette, kPageCount> palettes;
    for (int page = 0; page < kPageCount; ++page) {
        // Palette and drawing are seeded from different bases, so a changed number of draws here
        // leaves the layouts as they are, and no page depends on another.
        Random random(0x6772617600ull + quint64(page));
        palettes[std::size_t(page)] = pagePalette(page, random);
        for (int i = 0; i < 16; ++i) {
            const quint16 value = palettes[std::size_t(page)][std::size_t(i)];
            // Low byte first: 0x1234 is stored as 34, then 12.
            bytes[PagePaletteOffset(page) + 2 * i] = char(value & 0xFF);
            bytes[PagePaletteOffset(page) + 2 * i + 1] = char(value >> 8);
        }
    }

    // The palettes have to be in the bytes by now, because the loop below reads them back through
    // the archive. `bytes` is moved from and must not be used afterwards.
    PageArchive archive = PageArchive::FromBytes(std::move(bytes));
    for (int page = 0; page < kPageCount; ++page) {
        Random random(0x7061676500ull + quint64(page));
        TBitmap32 image;
        image.Assign(PagePainter(page, palettes[std::size_t(page)], random).draw());
        const qint64 unmatched = archive.EncodePage(image, page, archive.Palette(page));
        // A colour outside the palette would show up as black in the editor.
        if (unmatched != 0)
            throw Error(QStringLiteral("Demo page %1 has %2 pixels in colours its palette lacks")
                            .arg(page)
                            .arg(unmatched));
    }
    return archive.Bytes();
}

}  // namespace grave::demo
