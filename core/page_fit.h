#pragma once

#include <QStringList>
#include <vector>

namespace grave {

class BitmapFont;

// One line of the input replaced by the lines that fit: `line` indexes the
// input list.
struct FitChange {
    int line = 0;
    QStringList replacement;
};

// The lines with every line whose drawn pixels the text area cuts broken
// where the renderer cuts it: at the last space before the cut (that space
// dropped), or inside a word when one word alone is too wide. A
// continuation keeps the alignment marks ("*", "+", "*+") of the line it
// came from. A right-aligned line that would lose only its last pixel
// column ends in a space instead, the renderer's own fix. Lines that fit are
// returned untouched; "fit" is what the check means, no drawn pixel cut. The
// result may hold more than the 12 lines that show.
QStringList fitPageLines(const QStringList& lines, const BitmapFont& font,
                         std::vector<FitChange>* changes = nullptr);

}  // namespace grave
