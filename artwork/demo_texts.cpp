/*
 * Builds the demo's replacement texts in memory as one list of lines per page, with pages counted
 * from zero. A leading asterisk centres a line, a leading plus sign right-aligns it and an empty
 * string leaves a blank line. The opening pages and the last are filled by fixed index, while the
 * pages lacking a font colour take their index from the table in demo_set.h. The long line has a
 * function of its own because make_artwork measures it before encoding the texts.
 */
#include "demo_texts.h"

#include "demo_set.h"

namespace grave::demo {

// This has to stay one string with no break. make_artwork throws unless it is wider than 414
// pixels in 16-pixel Liberation Sans, so a shorter wording can stop the sample texts from being
// made.
QString demoLongLine() {
    return QStringLiteral(
        "The gate stood open when I came back from the village, and the lantern I had left on "
        "the wall was gone, though nobody but me holds a key to it.");
}

PageTexts demoTexts() {
    PageTexts texts;
    texts[0] = {
        QStringLiteral("*The Warden's Book"),
        QString(),
        QStringLiteral("*Being an account of the graves"),
        QStringLiteral("*of Gravemoor and who lie there"),
        QString(),
        // A right-aligned line ends one column past the text area; these end
        // in a space so that the last column of their last letter shows.
        QStringLiteral("+kept by Edda Marrow "),
    };
    texts[1] = {
        demoLongLine(),
        // Misspelt on purpose, for the spelling check to find: "nothing"
        // with two letters swapped, as wide on the page.
        QStringLiteral("I shut it and said nothnig."),
        QStringLiteral("+Edda "),
    };
    // The capital and small Ё lie outside the unbroken Unicode run from А to я, so this page also
    // covers letters that a plain range would miss.
    texts[2] = {
        QStringLiteral("*Дневник смотрителя"),
        QStringLiteral("Ночью колокол снова звонил,"),
        QStringLiteral("хотя верёвку я сняла ещё"),
        QStringLiteral("осенью. Ёж под часовней не"),
        QStringLiteral("спит: шуршит, ищет щель в"),
        QStringLiteral("съеденной плите."),
        QStringLiteral("+Эдда "),
    };
    // Exactly 12 lines: the window benchmarks use this as their full page and skip themselves when
    // the count differs.
    texts[3] = {
        QStringLiteral("Row one: Aldous Fenn, miller,"),
        QStringLiteral("who drowned in his own race"),
        QStringLiteral("in the wet spring of the year"),
        QStringLiteral("the bridge fell. Row two: the"),
        QStringLiteral("Harrow sisters, side by side,"),
        QStringLiteral("though they never spoke in"),
        QStringLiteral("life. Row three: a child with"),
        QStringLiteral("no name; the stone says only"),
        QStringLiteral("\"Found at the ford, 3rd of"),
        QStringLiteral("March\" (no year). Row four:"),
        QStringLiteral("Brother Oswin; his bell is"),
        QStringLiteral("mine to ring. Row five: empty."),
    };
    // One page for each palette that lacks a font colour.
    const QStringList lacking[] = {
        {QStringLiteral("*The Chapel Key"), QStringLiteral("Whoever finds this key, bring it"),
         QStringLiteral("back to the warden's lodge."), QStringLiteral("+E. M.")},
        {QStringLiteral("*Le gardien du cimetière"), QStringLiteral("Où sont passées les clés ?"),
         QStringLiteral("Über die Brücke nach Süden."), QStringLiteral("¿Quién encendió la vela?"),
         QStringLiteral("+Çà et là, des fleurs fanées.")},
        {QStringLiteral("*Последняя страница"), QStringLiteral("Здесь кончается книга"),
         QStringLiteral("смотрителя Гравмура."), QStringLiteral("+Э. М.")},
    };
    // The two lists are paired by position, so a page added to one alone stops the build here.
    // Only the counts are compared; the order must be kept by hand.
    static_assert(std::size(lacking) == kPagesLackingFontColor.size());
    // With the present table, texts 0, 1 and 2 land on pages 7, 45 and 88.
    for (std::size_t i = 0; i < std::size(lacking); ++i)
        texts[std::size_t(kPagesLackingFontColor[i].page)] = lacking[i];
    // Five blank lines push the closing title down to the sixth line.
    texts[kPageCount - 1] = {QString(), QString(), QString(),
                             QString(), QString(), QStringLiteral("*The End")};
    return texts;
}

// Names are listed in the form the texts use, so the Russian place name keeps its case ending.
QStringList demoOwnWords() {
    return {QStringLiteral("Gravemoor"), QStringLiteral("Aldous"), QStringLiteral("Fenn"),
            QStringLiteral("Oswin"),     QStringLiteral("Эдда"),   QStringLiteral("Гравмура")};
}

}  // namespace grave::demo
