/*
 * Loads the carried font files from the resources into Qt's font database and answers questions
 * about faces by name. RegisterBuiltInFonts comes first and needs the application object; it fills
 * the family list that FontAvailable reads and sets up the substitutions that QFont follows when
 * FontUsable and TrackFont ask for an alias.
 */
#include "app/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <array>

namespace brisko::ui {

namespace {

constexpr std::array<const char*, 6> CarriedFiles = {
    "DejaVuSansMono.ttf",        "DejaVuSansMono-Bold.ttf", "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf",   "Hack-Regular.ttf",        "Hack-Bold.ttf",
};

struct TAlias {
    const char* Name;    // the name the configuration uses
    const char* Carried; // the free face shown under it
};
// Names of faces that are not free, shown in a free face of the same kind
// unless they are installed.
constexpr std::array<TAlias, 4> Aliases = {{
    {"Consolas", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Courier New", "Liberation Mono"},
    {"Droid Sans Mono", "DejaVu Sans Mono"},
}};

// Holds the family names Qt reported for the carried files, which need not match the file names;
// the list is created at the first call.
QStringList& CarriedFamilies() {
    static QStringList families;
    return families;
}

bool Installed(const QString& face) {
    return QFontDatabase::families().contains(face, Qt::CaseInsensitive);
}

}  // namespace

void RegisterBuiltInFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* file : CarriedFiles) {
        QFile f(QStringLiteral(":/fonts/") + file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const int id = QFontDatabase::addApplicationFontFromData(f.readAll());
        if (id >= 0)
            for (const QString& fam : QFontDatabase::applicationFontFamilies(id))
                if (!CarriedFamilies().contains(fam)) CarriedFamilies().push_back(fam);
    }
    // A face that is really installed keeps its own look; the substitute is entered only where the
    // name would find nothing.
    for (const TAlias& a : Aliases)
        if (!Installed(a.Name)) QFont::insertSubstitution(a.Name, a.Carried);
}

bool FontAvailable(const std::string& face) {
    const QString f = QString::fromStdString(face);
    if (f.isEmpty()) return false;
    if (Installed(f) || CarriedFamilies().contains(f, Qt::CaseInsensitive)) return true;
    // An alias is as good as the face behind it: Consolas counts as available when DejaVu Sans
    // Mono is in the font database.
    for (const TAlias& a : Aliases)
        if (f.compare(a.Name, Qt::CaseInsensitive) == 0) return Installed(a.Carried);
    return false;
}

// Measures whatever face Qt settles on for the name, a substitute included, so a true result does
// not mean that the named face exists.
bool FontUsable(const std::string& face) {
    QFont font(QString::fromStdString(face));
    font.setPointSize(12);
    const QFontMetrics m(font);
    const int w = m.horizontalAdvance(QLatin1Char('0'));
    const int h = m.height();
    return w >= 7 && w <= 59 && h >= 7 && h <= 59;
}

QFont TrackFont(const std::string& face, int size, bool bold) {
    QFont font(QString::fromStdString(face));
    font.setPointSize(size);
    font.setBold(bold);
    // The hint and the fixed pitch steer Qt to another monospace face if this one is missing;
    // without kerning the columns of the pattern stay aligned.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setKerning(false);
    return font;
}

QStringList MonospaceFaces() {
    QStringList faces;
    for (const QString& f : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(f)) faces.push_back(f);
    // Aliases are offered even when not installed, since the substitution makes them show in a
    // free face.
    for (const TAlias& a : Aliases)
        if (!faces.contains(a.Name)) faces.push_back(a.Name);
    faces.sort(Qt::CaseInsensitive);
    return faces;
}

}  // namespace brisko::ui
