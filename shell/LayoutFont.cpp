/*
 * Asks the font database for the family first, loads whichever of the two files exist only when it
 * is missing, then asks again. That second lookup, not the result of loading, decides the answer.
 */
#include "shell/LayoutFont.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace vbk {

bool LoadLayoutFont() {
    const QString family = QStringLiteral("Tahoma");
    if (QFontDatabase::hasFamily(family)) return true;
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString path = QString::fromLatin1(file);
        if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
    }
    if (QFontDatabase::hasFamily(family)) return true;
    // Without it, faces of about its width keep most captions inside their controls.
    QFont::insertSubstitutions(family, {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                        QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")});
    // Callers can still ask for Tahoma by name; Qt then tries the substitutes.
    return false;
}

}  // namespace vbk
