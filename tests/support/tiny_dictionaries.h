#pragma once

// Hunspell dictionaries of a few words, written by the tests themselves so
// that no installed dictionary decides a result.

#include <QByteArray>
#include <QDir>
#include <QString>

#include "test_support.h"

namespace grave::test {

struct TinyDictionary {
    const char* name;
    QByteArray affix;
    QByteArray words;  // the .dic, in the affix file's encoding
};

// English in UTF-8, with a plural suffix and digits among its word
// characters. Its words hold every letter from a to z: a line with letters
// of its script that its words never use would be another language's.
inline TinyDictionary tinyEnglish() {
    return {"tiny_en",
            "SET UTF-8\n"
            "TRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n"
            "WORDCHARS 0123456789\n"
            "\n"
            "SFX S Y 1\n"
            "SFX S 0 s .\n",
            "17\nthe\nwarden/S\nkept\ngrave/S\nkey/S\ndon't\nbook\nlantern\nof\nbell\n"
            "quick\nbrown\nfox\njumps\nover\nlazy\ndog\n"};
}

// French in ISO8859-1: "café", "été", "maison", "thé", "le".
inline TinyDictionary tinyFrench() {
    return {"tiny_fr", "SET ISO8859-1\nTRY esianrtolcdugmphbyfvkwz\xE9\n",
            "5\ncaf\xE9\n\xE9t\xE9\nmaison\nth\xE9\nle\n"};
}

// Russian in KOI8-R: "дом", "кот", "нос".
inline TinyDictionary tinyRussian() {
    return {"tiny_ru", "SET KOI8-R\nTRY \xCF\xC4\xCD\xCB\xD4\xCE\xD3\n",
            "3\n\xC4\xCF\xCD\n\xCB\xCF\xD4\n\xCE\xCF\xD3\n"};
}

// Writes NAME.aff and NAME.dic into `folder`; returns the .dic's path.
inline QString writeDictionary(const QString& folder, const TinyDictionary& dictionary) {
    QDir().mkpath(folder);
    const QString base = folder + QLatin1Char('/') + QString::fromLatin1(dictionary.name);
    writeBytes(base + QStringLiteral(".aff"), dictionary.affix);
    writeBytes(base + QStringLiteral(".dic"), dictionary.words);
    return base + QStringLiteral(".dic");
}

}  // namespace grave::test
