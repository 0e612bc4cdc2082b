/*
 * Answers GetUserDefaultUILanguage outside Windows from the POSIX locale environment. localeName
 * supplies the raw name, and the function cuts off the codeset and modifier, splits the language
 * from the territory and looks both up in localeLanguages. A listed territory wins at once;
 * otherwise the language's row without a territory answers, and a language not in the table gives
 * invariantLanguage.
 */
#include "uilanguage.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr LANGID invariantLanguage = 0x007F;

struct LocaleLanguage
{
    const char *language; // ISO 639 code
    const char *territory; // ISO 3166 code; null for the language's default
    LANGID id;
};

// The languages the program offers, with the territories Windows tells apart. The first row of
// each language is what it gives without a territory or with one not listed.
const LocaleLanguage localeLanguages[] = {
    {"zh", nullptr, 0x0804}, {"zh", "CN", 0x0804},    {"zh", "TW", 0x0404},
    {"zh", "HK", 0x0C04},    {"zh", "SG", 0x1004},    {"zh", "MO", 0x1404},
    {"de", nullptr, 0x0407}, {"de", "CH", 0x0807},    {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},    {"de", "LI", 0x1407},    {"en", nullptr, 0x0409},
    {"en", "GB", 0x0809},    {"en", "AU", 0x0C09},    {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409},    {"en", "IE", 0x1809},    {"en", "ZA", 0x1C09},
    {"en", "IN", 0x4009},    {"en", "SG", 0x4809},    {"es", nullptr, 0x0C0A},
    {"es", "MX", 0x080A},    {"es", "AR", 0x2C0A},    {"es", "CO", 0x240A},
    {"es", "US", 0x540A},    {"fr", nullptr, 0x040C}, {"fr", "BE", 0x080C},
    {"fr", "CA", 0x0C0C},    {"fr", "CH", 0x100C},    {"fr", "LU", 0x140C},
    {"it", nullptr, 0x0410}, {"it", "CH", 0x0810},    {"ja", nullptr, 0x0411},
    {"ko", nullptr, 0x0412}, {"pt", nullptr, 0x0816}, {"pt", "BR", 0x0416},
    {"ru", nullptr, 0x0419}, {"th", nullptr, 0x041E}, {"tr", nullptr, 0x041F},
    {"id", nullptr, 0x0421}, {"vi", nullptr, 0x042A},
};

QByteArray localeName()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return value;
    }
    // When none is set the empty name matches no row, so the caller gets invariantLanguage.
    return {};
}

} // namespace

LANGID WINAPI GetUserDefaultUILanguage()
{
    // language[_territory][.codeset][@modifier]
    QByteArray name = localeName();
    // The cut is at the first '.' when there is one, which also drops a later modifier; else at
    // the first '@'. For example, "de_CH.UTF-8@euro" becomes "de_CH".
    const int end = name.indexOf('.') >= 0 ? name.indexOf('.') : name.indexOf('@');
    if (end >= 0)
        name.truncate(end);
    const int separator = name.indexOf('_');
    // Case is folded so "EN_gb" still matches the row "en", "GB"; with no '_' the whole name is
    // the language and the territory stays empty.
    const QByteArray language = name.left(separator >= 0 ? separator : name.size()).toLower();
    const QByteArray territory = separator >= 0 ? name.mid(separator + 1).toUpper() : QByteArray();

    LANGID found = invariantLanguage;
    for (const LocaleLanguage &row : localeLanguages) {
        if (language != row.language)
            continue;
        // The default row only fills found while it is unset, and the loop goes on in case a later
        // row names the territory: "fr_BE" returns its own row, "fr_SN" the "fr" default.
        if (row.territory == nullptr) {
            if (found == invariantLanguage)
                found = row.id;
        } else if (territory == row.territory) {
            return row.id;
        }
    }
    return found;
}
